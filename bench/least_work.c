/* The yardstick of bench/compare.sh: the job Vorquelin does, durably, with
 * the fewest system calls we know of. Not a second implementation: the
 * messages only have Vorquelin's sizes, not all its contents, and nothing
 * but the undisturbed run is handled.
 *
 *   least_work [--group | --syncfs] [--promises] [--copy-range] <inbound> [/P]
 *
 * with NETMAIL, ADDRESS and SYSOP read from ./Binkley.Cfg (or ./binkley.cfg).
 * Stored messages are committed one at a time (two syncs each), or with
 * --group in batches of 64 (a data sync each, written back together, and
 * two directory syncs a batch), or with --syncfs in batches of 64 with one
 * syncfs a batch: the fewest syncs a journaled file system can take, at
 * the price of writing back every other program's dirty data of it too.
 * In packet mode the existing packet is read and written through a 128 KiB
 * buffer, or with --copy-range copied in the kernel instead. A response is
 * deleted only once its message is durable.
 *
 * Plain, a response is deleted by its name: without the checks below, a
 * claim would guard nothing. With --promises it is guarded as Vorquelin
 * guards it: opened under a file lease (with its signal, so that a break
 * is let go at once), renamed at once to a claim name without replacing
 * anything and looked at there (a regular file of one link), read for as
 * many bytes as the claim showed, and looked at through the open file just
 * before its claim is deleted: the same file, size, modification and
 * change time. A stored response stays open, leased, until its message is
 * durable; a packed one is closed once read. Messages are then unnamed
 * temporaries linked into place, which leave nothing behind after a crash.
 *
 * Built by bench/compare.sh with cc -O2; not part of the CMake build. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* 128 KiB: the buffer and the pages it is copied from and to can stay in the
 * cache; 256 KiB and 1 MiB copied a 1 GiB packet up to twice as slowly. */
enum { IO_SIZE = 1 << 17, PACKET_HEADER_SIZE = 58, BATCH = 64 };

static const char tail_stored[] = "\r\r--- Vorquelin v2.10\r"; /* 22 + NUL */
static const char tail_packed[] = "\r\r--- Vorquelin(p) v2.10\r";   /* 25 + NUL */
static const char claim_prefix[] = ".least-work-claim.";

static void die(const char *what, const char *name)
{
    fprintf(stderr, "least_work: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

/* Set by the handler of a lease break, which lets the lease go at once;
 * only the undisturbed run is measured, so a break ends the run. */
static volatile sig_atomic_t lease_broken;

static void release_lease(int signal, siginfo_t *info, void *context)
{
    (void)signal;
    (void)context;
    int saved = errno;
    fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    lease_broken = 1;
    errno = saved;
}

/* One output file written through one buffer: a small message is one write. */
struct output {
    int fd;
    char name[32]; /* the temporary's */
    size_t used;
    char buffer[IO_SIZE];
};

static void flush_output(struct output *out)
{
    size_t done = 0;
    while (done < out->used) {
        ssize_t n = write(out->fd, out->buffer + done, out->used - done);
        if (n < 0)
            die("write", out->name);
        done += (size_t)n;
    }
    out->used = 0;
}

static void put(struct output *out, const void *data, size_t size)
{
    if (out->used + size > sizeof out->buffer)
        flush_output(out);
    memcpy(out->buffer + out->used, data, size);
    out->used += size;
}

static void put_le16(struct output *out, unsigned value)
{
    unsigned char bytes[2] = {value & 0xff, (value >> 8) & 0xff};
    put(out, bytes, 2);
}

/* A NUL-padded field of a fixed size, or a NUL-ended one (fixed == 0). */
static void put_text(struct output *out, const char *text, size_t limit, int fixed)
{
    char field[80] = {0};
    size_t length = strnlen(text, limit - 1);
    memcpy(field, text, length);
    put(out, field, fixed ? limit : length + 1);
}

/* Reads a file straight into the output buffer, up to its end, written in
 * whole buffers: the pieces of a large file are page-aligned, as the page
 * cache takes them fastest. Its last two bytes are kept in `tail`, so that
 * a packet's end word can be checked. */
static void put_file(struct output *out, int fd, const char *name, unsigned char tail[2])
{
    for (;;) {
        if (out->used == sizeof out->buffer)
            flush_output(out);
        ssize_t n = read(fd, out->buffer + out->used, sizeof out->buffer - out->used);
        if (n < 0)
            die("read", name);
        if (n == 0)
            return;
        out->used += (size_t)n;
        tail[0] = n == 1 ? tail[1] : (unsigned char)out->buffer[out->used - 2];
        tail[1] = (unsigned char)out->buffer[out->used - 1];
    }
}

struct config {
    char sysop[64];
    char netmail[4096];
    unsigned zone, net, node;
};

static void read_config(struct config *config)
{
    static char text[65536];
    int fd = open("Binkley.Cfg", O_RDONLY);
    if (fd < 0)
        fd = open("binkley.cfg", O_RDONLY);
    if (fd < 0)
        die("open", "Binkley.Cfg");
    ssize_t size = read(fd, text, sizeof text - 1);
    if (size < 0)
        die("read", "Binkley.Cfg");
    close(fd);
    text[size] = '\0';
    strcpy(config->sysop, "Sysop");
    for (char *line = strtok(text, "\r\n"); line; line = strtok(NULL, "\r\n")) {
        char *value = line + strcspn(line, " \t");
        size_t keyword = (size_t)(value - line);
        value += strspn(value, " \t");
        if (keyword == 5 && strncasecmp(line, "SYSOP", 5) == 0)
            snprintf(config->sysop, sizeof config->sysop, "%s", value);
        else if (keyword == 7 && strncasecmp(line, "NETMAIL", 7) == 0)
            snprintf(config->netmail, sizeof config->netmail, "%s", value);
        else if (keyword == 7 && strncasecmp(line, "ADDRESS", 7) == 0 && config->zone == 0)
            sscanf(value, "%u:%u/%u", &config->zone, &config->net, &config->node);
    }
    if (config->zone == 0 || config->netmail[0] == '\0') {
        fprintf(stderr, "least_work: Binkley.Cfg needs ADDRESS and NETMAIL\n");
        exit(1);
    }
}

/* An 8.3 name whose extension begins with `prefix` and has at most one
 * character more; `stem`, when given, must be the whole base name. */
static int matches(const char *name, const char *stem, const char *prefix)
{
    const char *dot = strchr(name, '.');
    if (!dot || dot == name || dot - name > 8 || strchr(dot + 1, '.'))
        return 0;
    size_t prefix_length = strlen(prefix), extension = strlen(dot + 1);
    if (extension < prefix_length || extension > prefix_length + 1)
        return 0;
    if (stem && ((size_t)(dot - name) != strlen(stem) || strncasecmp(name, stem, strlen(stem)) != 0))
        return 0;
    return strncasecmp(dot + 1, prefix, prefix_length) == 0;
}

static int regular(const struct dirent *entry)
{
    return entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN;
}

/* The highest N of the netmail directory's N.msg, in one listing. */
static int highest_message(DIR *directory)
{
    int highest = 0;
    struct dirent *entry;
    while ((entry = readdir(directory))) {
        if (!regular(entry) || !matches(entry->d_name, NULL, "msg") || strlen(entry->d_name) != strcspn(entry->d_name, ".") + 4)
            continue;
        int number = atoi(entry->d_name);
        if (number > highest)
            highest = number;
    }
    return highest;
}

struct responses {
    char **names;
    size_t count, capacity;
    char packet[256]; /* the existing packet's name as spelt, or empty */
};

static int by_name(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

static void list_inbound(DIR *directory, const char *packet_name, struct responses *found)
{
    struct dirent *entry;
    while ((entry = readdir(directory))) {
        if (!regular(entry))
            continue;
        if (strcasecmp(entry->d_name, packet_name) == 0) {
            snprintf(found->packet, sizeof found->packet, "%s", entry->d_name);
            continue;
        }
        if (!matches(entry->d_name, NULL, "rs") && !matches(entry->d_name, "badreq", "tx"))
            continue;
        if (found->count == found->capacity) {
            found->capacity = found->capacity ? 2 * found->capacity : 256;
            found->names = realloc(found->names, found->capacity * sizeof *found->names);
        }
        found->names[found->count++] = strdup(entry->d_name);
    }
    qsort(found->names, found->count, sizeof *found->names, by_name);
}

struct run {
    struct config config;
    int inbound, netmail;
    int promises;         /* the lease, the claim and the identity checks */
    int separate_inbound; /* the inbound on another file system than the netmail */
    char date[20];
    unsigned serial;
    struct output out;
};

static void put_msgid(struct run *run)
{
    char line[40];
    int length = snprintf(line, sizeof line, "\1MSGID: %u:%u/%u %08x\r", run->config.zone,
                          run->config.net, run->config.node, run->serial++);
    put(&run->out, line, (size_t)length);
}

/* Vorquelin's subject names the requesting node, whose net and node the
 * response's name spells in hex; in a packet its length counts. */
static void subject_of(const char *name, char *subject, size_t size)
{
    unsigned net, node;
    if (sscanf(name, "%4x%4x", &net, &node) == 2)
        snprintf(subject, size, "File Request Response Template Returned by %u/%u", net, node);
    else
        snprintf(subject, size, "%s", name);
}

static void put_stored_header(struct run *run, const char *subject)
{
    struct output *out = &run->out;
    put_text(out, "Vorquelin", 36, 1);
    put_text(out, run->config.sysop, 36, 1);
    put_text(out, subject, 72, 1);
    put_text(out, run->date, 20, 1);
    put_le16(out, 0);                 /* times read */
    put_le16(out, run->config.node);  /* destination */
    put_le16(out, run->config.node);  /* origin */
    put_le16(out, 0);                 /* cost */
    put_le16(out, run->config.net);
    put_le16(out, run->config.net);
    put_le16(out, run->config.zone);
    put_le16(out, run->config.zone);
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, 0);                 /* reply to */
    put_le16(out, 0x0181);            /* private, local, killsent */
    put_le16(out, 0);                 /* next reply */
}

static void sync_directory(int fd, const char *name)
{
    if (fsync(fd) != 0)
        die("fsync", name);
}

/* A response being converted: its descriptor while open, and with
 * --promises its claim and what the claim showed. */
struct held {
    const char *name;
    int fd;
    char claim[300];
    struct stat seen;
};

/* Opens a response and, with --promises, leases it, claims it and looks at
 * the claim; gives the number of bytes to read (-1: up to the end). */
static off_t take_response(struct run *run, struct held *held, const char *name)
{
    held->name = name;
    held->fd = openat(run->inbound, name, run->promises ? O_RDONLY | O_NONBLOCK | O_NOFOLLOW : O_RDONLY);
    if (held->fd < 0)
        die("open", name);
    if (!run->promises)
        return -1;
    if (fcntl(held->fd, F_SETSIG, SIGIO) != 0 || fcntl(held->fd, F_SETLEASE, F_WRLCK) != 0)
        die("lease", name);
    snprintf(held->claim, sizeof held->claim, "%s%s", claim_prefix, name);
    if (renameat2(run->inbound, name, run->inbound, held->claim, RENAME_NOREPLACE) != 0)
        die("claim", name);
    if (fstatat(run->inbound, held->claim, &held->seen, AT_SYMLINK_NOFOLLOW) != 0)
        die("stat", held->claim);
    if (!S_ISREG(held->seen.st_mode) || held->seen.st_nlink != 1) {
        fprintf(stderr, "least_work: %s is no file of one link\n", name);
        exit(1);
    }
    return held->seen.st_size;
}

/* The response, read whole (as many bytes as its claim showed, or up to
 * its end), into the output. */
static void put_response(struct run *run, struct held *held, off_t size)
{
    struct output *out = &run->out;
    if (size < 0) {
        unsigned char tail[2];
        put_file(out, held->fd, held->name, tail);
        return;
    }
    while (size > 0) {
        if (out->used == sizeof out->buffer)
            flush_output(out);
        size_t room = sizeof out->buffer - out->used;
        ssize_t n = read(held->fd, out->buffer + out->used, (off_t)room < size ? room : (size_t)size);
        if (n <= 0)
            die("read", held->name);
        out->used += (size_t)n;
        size -= n;
    }
}

/* With --promises: the claim is still the file that was read, unchanged,
 * and its lease was not broken. */
static void check_response(const struct run *run, const struct held *held)
{
    struct stat now;
    if (!run->promises)
        return;
    if (fstat(held->fd, &now) != 0)
        die("stat", held->claim);
    if (lease_broken || now.st_dev != held->seen.st_dev || now.st_ino != held->seen.st_ino ||
        now.st_nlink != 1 || now.st_size != held->seen.st_size ||
        now.st_mtim.tv_sec != held->seen.st_mtim.tv_sec || now.st_mtim.tv_nsec != held->seen.st_mtim.tv_nsec ||
        now.st_ctim.tv_sec != held->seen.st_ctim.tv_sec || now.st_ctim.tv_nsec != held->seen.st_ctim.tv_nsec) {
        fprintf(stderr, "least_work: %s changed while it was converted\n", held->name);
        exit(1);
    }
}

static void close_response(struct held *held)
{
    close(held->fd);
    held->fd = -1;
}

/* Deletes a response whose message is durable: its claim, or its name. */
static void delete_response(const struct run *run, const char *name)
{
    char claim[300];
    snprintf(claim, sizeof claim, "%s%s", claim_prefix, name);
    if (unlinkat(run->inbound, run->promises ? claim : name, 0) != 0)
        die("unlink", name);
}

/* Creates temporary `slot` of a directory as the output. */
static void create_temporary(struct run *run, int directory, unsigned slot)
{
    snprintf(run->out.name, sizeof run->out.name, ".least-work-%u.tmp", slot);
    run->out.fd = openat(directory, run->out.name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (run->out.fd < 0)
        die("create", run->out.name);
}

/* A new message of the netmail directory as the output: with --promises an
 * unnamed temporary, named by its descriptor for the link into place; else
 * hidden temporary `slot`. */
static void create_message(struct run *run, unsigned slot)
{
    if (!run->promises) {
        create_temporary(run, run->netmail, slot);
        return;
    }
    run->out.fd = openat(run->netmail, ".", O_WRONLY | O_TMPFILE, 0644);
    if (run->out.fd < 0)
        die("create", "an unnamed temporary");
    snprintf(run->out.name, sizeof run->out.name, "/proc/self/fd/%d", run->out.fd);
}

/* Writes the message of a response to the output, whole; a plain response
 * is closed once read, a guarded one stays open until its message is
 * durable. */
static void write_message(struct run *run, struct held *held, const char *name)
{
    off_t size = take_response(run, held, name);
    char subject[72];
    subject_of(name, subject, sizeof subject);
    put_stored_header(run, subject);
    put_msgid(run);
    put_response(run, held, size);
    if (!run->promises)
        close_response(held);
    put(&run->out, tail_stored, sizeof tail_stored);
    flush_output(&run->out);
}

/* Gives a written message the next free number, without replacing any:
 * an unnamed temporary is linked into place, a named one renamed; a
 * number another program took meanwhile is skipped. */
static void number_message(struct run *run, const char *temporary, int *number)
{
    char message[16];
    for (;;) {
        snprintf(message, sizeof message, "%d.msg", ++*number);
        int placed = run->promises
                         ? linkat(AT_FDCWD, temporary, run->netmail, message, AT_SYMLINK_FOLLOW)
                         : renameat2(run->netmail, temporary, run->netmail, message, RENAME_NOREPLACE);
        if (placed == 0)
            return;
        if (errno != EEXIST)
            die("place", message);
    }
}

static int highest_netmail_number(struct run *run)
{
    DIR *listing = fdopendir(dup(run->netmail));
    if (!listing)
        die("list", run->config.netmail);
    int number = highest_message(listing);
    closedir(listing);
    return number;
}

/* Deletes the responses of durable messages, each checked first. */
static void finish_responses(struct run *run, struct held *held, size_t count)
{
    for (size_t k = 0; k < count; k++) {
        check_response(run, &held[k]);
        if (held[k].fd >= 0)
            close_response(&held[k]);
        delete_response(run, held[k].name);
    }
}

/* One message at a time: data sync, number, directory sync, delete. */
static void store(struct run *run, const char *inbound, const struct responses *found)
{
    int number = highest_netmail_number(run);
    struct held held;
    for (size_t i = 0; i < found->count; i++) {
        create_message(run, 0);
        write_message(run, &held, found->names[i]);
        if (fdatasync(run->out.fd) != 0)
            die("fdatasync", run->out.name);
        if (!run->promises)
            close(run->out.fd);
        number_message(run, run->out.name, &number);
        if (run->promises)
            close(run->out.fd);
        sync_directory(run->netmail, run->config.netmail);
        finish_responses(run, &held, 1);
    }
    sync_directory(run->inbound, inbound);
}

/* A written batch made durable file by file: their writeback started
 * together so that one journal commit can carry them, each data-synced,
 * all numbered, one netmail directory sync. */
static void commit_files(struct run *run, int *fds, char (*temporaries)[32], size_t batch, int *number)
{
    for (size_t k = 0; k < batch; k++)
        if (sync_file_range(fds[k], 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
            die("sync_file_range", temporaries[k]);
    for (size_t k = 0; k < batch; k++) {
        if (fdatasync(fds[k]) != 0)
            die("fdatasync", temporaries[k]);
        if (!run->promises)
            close(fds[k]);
    }
    for (size_t k = 0; k < batch; k++) {
        number_message(run, temporaries[k], number);
        if (run->promises)
            close(fds[k]);
    }
    sync_directory(run->netmail, run->config.netmail);
}

/* A written batch made durable by its file system at once: all numbered,
 * then one syncfs, which also makes the previous batch's deletes durable
 * (the inbound's file system synced too where it is another). */
static void commit_file_system(struct run *run, int *fds, char (*temporaries)[32], size_t batch, int *number)
{
    for (size_t k = 0; k < batch; k++) {
        if (!run->promises)
            close(fds[k]);
        number_message(run, temporaries[k], number);
        if (run->promises)
            close(fds[k]);
    }
    if (syncfs(run->netmail) != 0)
        die("syncfs", run->config.netmail);
    if (run->separate_inbound && syncfs(run->inbound) != 0)
        die("syncfs", "inbound");
}

/* Up to BATCH messages at a time: all written, committed together, then
 * their responses deleted and the deletes made durable. */
static void store_group(struct run *run, const char *inbound, const struct responses *found, int by_syncfs)
{
    int number = highest_netmail_number(run);
    int fds[BATCH];
    char temporaries[BATCH][sizeof run->out.name];
    static struct held held[BATCH];
    for (size_t first = 0; first < found->count; first += BATCH) {
        size_t batch = found->count - first < BATCH ? found->count - first : BATCH;
        for (size_t k = 0; k < batch; k++) {
            create_message(run, (unsigned)k);
            write_message(run, &held[k], found->names[first + k]);
            fds[k] = run->out.fd;
            memcpy(temporaries[k], run->out.name, sizeof run->out.name);
        }
        if (by_syncfs)
            commit_file_system(run, fds, temporaries, batch, &number);
        else
            commit_files(run, fds, temporaries, batch, &number);
        finish_responses(run, held, batch);
        if (!by_syncfs)
            sync_directory(run->inbound, inbound);
    }
    if (by_syncfs && syncfs(run->inbound) != 0)
        die("syncfs", inbound);
}

/* Copies the packet without its end word: read and write, since a program
 * that checks the packet whole has to read every byte of it anyway. */
static void copy_packet(struct run *run, const char *packet)
{
    int fd = openat(run->inbound, packet, O_RDONLY);
    if (fd < 0)
        die("open", packet);
    unsigned char tail[2] = {1, 1};
    put_file(&run->out, fd, packet, tail);
    close(fd);
    if (tail[0] || tail[1]) {
        fprintf(stderr, "least_work: %s does not end in its end word\n", packet);
        exit(1);
    }
    /* The end word goes: from the buffer, or where a full buffer took some
     * of it, written over by what comes next. */
    if (run->out.used >= 2) {
        run->out.used -= 2;
    } else {
        if (lseek(run->out.fd, -(off_t)(2 - run->out.used), SEEK_CUR) < 0)
            die("seek", run->out.name);
        run->out.used = 0;
    }
}

/* The same copy done by the kernel: no byte of the packet passes through
 * this program, which only reads the end word. */
static void copy_packet_in_kernel(struct run *run, const char *packet)
{
    int fd = openat(run->inbound, packet, O_RDONLY);
    if (fd < 0)
        die("open", packet);
    struct stat status;
    unsigned char end[2];
    if (fstat(fd, &status) != 0)
        die("stat", packet);
    if (status.st_size < 2 || pread(fd, end, 2, status.st_size - 2) != 2 || end[0] || end[1]) {
        fprintf(stderr, "least_work: %s does not end in its end word\n", packet);
        exit(1);
    }
    for (off_t left = status.st_size - 2; left > 0;) {
        ssize_t n = copy_file_range(fd, NULL, run->out.fd, NULL, (size_t)left, 0);
        if (n <= 0)
            die("copy_file_range", packet);
        left -= n;
    }
    close(fd);
}

static void put_packet_header(struct run *run, const struct tm *now)
{
    struct output *out = &run->out;
    unsigned fields[] = {run->config.node, run->config.node, (unsigned)now->tm_year + 1900,
                         (unsigned)now->tm_mon, (unsigned)now->tm_mday, (unsigned)now->tm_hour,
                         (unsigned)now->tm_min, (unsigned)now->tm_sec, 0, 2,
                         run->config.net, run->config.net};
    for (size_t i = 0; i < sizeof fields / sizeof *fields; i++)
        put_le16(out, fields[i]);
    static const char rest[PACKET_HEADER_SIZE - 24] = {0};
    put(out, rest, sizeof rest);
}

static void pack(struct run *run, const char *inbound, const struct responses *found,
                 const char *packet_name, const struct tm *now, int in_kernel)
{
    create_temporary(run, run->inbound, 0);
    if (found->packet[0] && in_kernel)
        copy_packet_in_kernel(run, found->packet);
    else if (found->packet[0])
        copy_packet(run, found->packet);
    else
        put_packet_header(run, now);
    for (size_t i = 0; i < found->count; i++) {
        const char *name = found->names[i];
        struct held held;
        off_t size = take_response(run, &held, name);
        unsigned fields[] = {2, run->config.node, run->config.node, run->config.net,
                             run->config.net, 0x0181, 0};
        for (size_t f = 0; f < sizeof fields / sizeof *fields; f++)
            put_le16(&run->out, fields[f]);
        put_text(&run->out, run->date, 20, 1);
        put_text(&run->out, run->config.sysop, 36, 0);
        put_text(&run->out, "Vorquelin", 36, 0);
        char subject[72];
        subject_of(name, subject, sizeof subject);
        put_text(&run->out, subject, 72, 0);
        put_msgid(run);
        put_response(run, &held, size);
        check_response(run, &held);
        close_response(&held);
        put(&run->out, tail_packed, sizeof tail_packed);
    }
    put_le16(&run->out, 0);
    flush_output(&run->out);
    if (fdatasync(run->out.fd) != 0)
        die("fdatasync", run->out.name);
    close(run->out.fd);
    const char *target = found->packet[0] ? found->packet : packet_name;
    if (renameat(run->inbound, run->out.name, run->inbound, target) != 0)
        die("rename", target);
    sync_directory(run->inbound, inbound);
    for (size_t i = 0; i < found->count; i++)
        delete_response(run, found->names[i]);
    sync_directory(run->inbound, inbound);
}

static int usage(void)
{
    fprintf(stderr, "usage: least_work [--group | --syncfs] [--promises] [--copy-range] <inbound> [/P]\n");
    return 2;
}

int main(int argc, char **argv)
{
    int group = 0, by_syncfs = 0, promises = 0, in_kernel = 0;
    for (; argc > 1 && strncmp(argv[1], "--", 2) == 0; argc--, argv++) {
        if (strcmp(argv[1], "--group") == 0)
            group = 1;
        else if (strcmp(argv[1], "--syncfs") == 0)
            by_syncfs = 1;
        else if (strcmp(argv[1], "--promises") == 0)
            promises = 1;
        else if (strcmp(argv[1], "--copy-range") == 0)
            in_kernel = 1;
        else
            return usage();
    }
    if (group && by_syncfs)
        return usage();
    if (argc < 2 || argc > 3 || (argc == 3 && strcasecmp(argv[2], "/P") != 0))
        return usage();
    static struct run run;
    read_config(&run.config);
    run.inbound = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (run.inbound < 0)
        die("open", argv[1]);
    run.netmail = open(run.config.netmail, O_RDONLY | O_DIRECTORY);
    if (run.netmail < 0)
        die("open", run.config.netmail);
    run.promises = promises;
    if (promises) {
        struct sigaction on_break = {.sa_sigaction = release_lease, .sa_flags = SA_SIGINFO | SA_RESTART};
        sigemptyset(&on_break.sa_mask);
        sigaction(SIGIO, &on_break, NULL);
    }
    if (by_syncfs) {
        struct stat inbound, netmail;
        if (fstat(run.inbound, &inbound) != 0 || fstat(run.netmail, &netmail) != 0)
            die("stat", argv[1]);
        run.separate_inbound = inbound.st_dev != netmail.st_dev;
    }

    time_t seconds = time(NULL);
    struct tm now;
    localtime_r(&seconds, &now);
    strftime(run.date, sizeof run.date, "%d %b %y  %H:%M:%S", &now);
    run.serial = (unsigned)seconds;

    char packet_name[16];
    snprintf(packet_name, sizeof packet_name, "%04x%04x.pkt", run.config.net, run.config.node);
    static struct responses found;
    DIR *listing = fdopendir(dup(run.inbound));
    if (!listing)
        die("list", argv[1]);
    list_inbound(listing, packet_name, &found);
    closedir(listing);

    if (argc == 2 && (group || by_syncfs))
        store_group(&run, argv[1], &found, by_syncfs);
    else if (argc == 2)
        store(&run, argv[1], &found);
    else if (found.count > 0)
        pack(&run, argv[1], &found, packet_name, &now, in_kernel);
    printf("%zu responses\n", found.count);
    return 0;
}
