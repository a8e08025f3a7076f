/* A disk whose cache flush is slow, for bench/compare.sh: a FUSE file
 * system of one file, "image", whose reads and writes go straight to a
 * backing file and whose every fsync waits a set time, one at a time, as a
 * disk's cache flush does. A loop device over "image" turns each flush the
 * block layer sends it (a journal commit's, a data sync's) into one such
 * fsync. The backing file is never synced itself: the host's page cache is
 * the disk's cache, so that the delay is the whole cost of a flush.
 *
 *   slow_flush BACKING MOUNTPOINT [-o delay_ms=N] [FUSE options]
 *
 * "flushes" beside "image" reads as the number of flushes so far.
 * Built by bench/compare.sh where libfuse3's headers are installed
 * (Debian: libfuse3-dev). */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct options {
    int delay_ms;
};

static const struct fuse_opt option_spec[] = {
    {"delay_ms=%d", offsetof(struct options, delay_ms), 0},
    FUSE_OPT_END,
};

struct disk {
    int backing;
    struct timespec delay;
    pthread_mutex_t flushing; /* a disk flushes its cache one flush at a time */
    unsigned long flushes;    /* under flushing */
};

static struct disk *this_disk(void) { return fuse_get_context()->private_data; }

static int is_image(const char *path) { return strcmp(path, "/image") == 0; }
static int is_counter(const char *path) { return strcmp(path, "/flushes") == 0; }

static int counter_text(char *text, size_t size) {
    struct disk *disk = this_disk();
    pthread_mutex_lock(&disk->flushing);
    int length = snprintf(text, size, "%lu\n", disk->flushes);
    pthread_mutex_unlock(&disk->flushing);
    return length;
}

static int disk_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else if (is_image(path)) {
        if (fstat(this_disk()->backing, st) != 0) return -errno;
        st->st_ino = 0; /* let FUSE number it */
    } else if (is_counter(path)) {
        char text[32];
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = counter_text(text, sizeof text);
    } else {
        return -ENOENT;
    }
    return 0;
}

static int disk_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", NULL, 0, 0);
    fill(buffer, "..", NULL, 0, 0);
    fill(buffer, "image", NULL, 0, 0);
    fill(buffer, "flushes", NULL, 0, 0);
    return 0;
}

static int disk_open(const char *path, struct fuse_file_info *fi) {
    if (is_counter(path)) {
        if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
        fi->direct_io = 1; /* read afresh every time */
        return 0;
    }
    if (!is_image(path)) return -ENOENT;
    /* No page cache of its own in the kernel: the loop device's reads and
     * writes come here, as a disk's come to the disk. */
    fi->direct_io = 1;
    return 0;
}

static int disk_read(const char *path, char *buffer, size_t size, off_t offset,
                     struct fuse_file_info *fi) {
    (void)fi;
    if (is_counter(path)) {
        char text[32];
        int length = counter_text(text, sizeof text);
        if (offset >= length) return 0;
        if (size > (size_t)(length - offset)) size = (size_t)(length - offset);
        memcpy(buffer, text + offset, size);
        return (int)size;
    }
    ssize_t done = pread(this_disk()->backing, buffer, size, offset);
    return done < 0 ? -errno : (int)done;
}

static int disk_write(const char *path, const char *buffer, size_t size, off_t offset,
                      struct fuse_file_info *fi) {
    (void)path, (void)fi;
    ssize_t done = pwrite(this_disk()->backing, buffer, size, offset);
    return done < 0 ? -errno : (int)done;
}

static int disk_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
    (void)path, (void)datasync, (void)fi;
    struct disk *disk = this_disk();
    pthread_mutex_lock(&disk->flushing);
    struct timespec left = disk->delay;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    disk->flushes++;
    pthread_mutex_unlock(&disk->flushing);
    return 0;
}

static int disk_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    (void)fi;
    if (!is_image(path)) return -EACCES;
    return ftruncate(this_disk()->backing, size) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .getattr = disk_getattr,
    .readdir = disk_readdir,
    .open = disk_open,
    .read = disk_read,
    .write = disk_write,
    .fsync = disk_fsync,
    .truncate = disk_truncate,
};

int main(int argc, char *argv[]) {
    if (argc < 3 || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT [-o delay_ms=N] [FUSE options]\n", argv[0]);
        return 2;
    }
    static struct disk disk = {.flushing = PTHREAD_MUTEX_INITIALIZER};
    disk.backing = open(argv[1], O_RDWR | O_CLOEXEC);
    if (disk.backing < 0) {
        perror(argv[1]);
        return 1;
    }
    argv[1] = argv[0]; /* the rest is FUSE's command line */
    struct fuse_args args = FUSE_ARGS_INIT(argc - 1, argv + 1);
    struct options options = {.delay_ms = 10};
    if (fuse_opt_parse(&args, &options, option_spec, NULL) != 0 || options.delay_ms < 0) return 2;
    disk.delay.tv_sec = options.delay_ms / 1000;
    disk.delay.tv_nsec = (long)(options.delay_ms % 1000) * 1000000L;
    int code = fuse_main(args.argc, args.argv, &operations, &disk);
    fuse_opt_free_args(&args);
    return code;
}
