#include "platform/memory_platform.h"

#include <gtest/gtest.h>

TEST(MemoryPlatform, NamesAreFoundInAnyCase) {
  MemoryPlatform dos;
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "hello");
  FileHandle file = -1;
  EXPECT_EQ(dos.Open("c:\\Bt\\Inbound\\00fa0c1b.Rsp", file), DosError::kNone);
  EXPECT_EQ(dos.Open("C:\\BT\\MISSING\\X.RSP", file), DosError::kPathNotFound);
  EXPECT_EQ(dos.Open("C:\\BT\\INBOUND\\X.RSP", file), DosError::kFileNotFound);
}
