// The lookup against glibc's own _dl_find_object, which this test program
// uses (it does not carry the module's replacement).
#include "runtime/object_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

int localFunction() { return 1; }
int localData = 0;

TEST(FindObject, AgreesWithTheCLibrary) {
  // Code and data of this program, of the C library and of the math library.
  const void* addresses[] = {
      reinterpret_cast<const void*>(&localFunction), &localData,
      reinterpret_cast<const void*>(&std::fputs),
      reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::cbrt)),
      reinterpret_cast<const void*>(&_dl_find_object)};
  for (const void* address : addresses) {
    dl_find_object ours{};
    dl_find_object theirs{};
    ASSERT_EQ(_dl_find_object(const_cast<void*>(address), &theirs), 0) << address;
    ASSERT_EQ(tessel::runtime::FindObject(address, &ours), 0) << address;
    EXPECT_EQ(ours.dlfo_eh_frame, theirs.dlfo_eh_frame) << address;
    EXPECT_NE(ours.dlfo_eh_frame, nullptr) << address;
    EXPECT_LE(ours.dlfo_map_start, address);
    EXPECT_GT(ours.dlfo_map_end, address);
    EXPECT_EQ(ours.dlfo_link_map, nullptr);
  }
}

TEST(FindObject, NoObjectAtAnUnmappedAddress) {
  dl_find_object result{};
  EXPECT_EQ(tessel::runtime::FindObject(reinterpret_cast<const void*>(16), &result), -1);
}

}  // namespace
