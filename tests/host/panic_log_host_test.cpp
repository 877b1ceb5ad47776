// An exception caught at the module's boundary is logged with a stack trace
// while another thread of the host is inside dlopen of a library whose
// constructor waits for the panicking call (slow/): the log must not wait for
// the loader, and still names each frame's object and offset.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "quarrion_instance.h"
#include "support/memory_stream.h"
#include "vst3/vst3.h"

namespace {

// The library's constructor waits until the panicking call has returned
// (for at most five seconds): a host whose library initialisation needs the
// thread that panicked. Logging that waits for the loader waits out the
// constructor, however long it takes.
TEST(PanicLog, DoesNotWaitForAnotherThreadsDlopen) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.ok());
  vst3::IComponent* component = plugin.component();
  ASSERT_EQ(component->vtbl->initialize(component, nullptr), vst3::kResultOk);
  testhost::MemoryStream saved;
  ASSERT_EQ(component->vtbl->getState(component, saved.get()), vst3::kResultOk);
  testhost::MemoryStream throwing(saved.Bytes(), {.throwOnRead = true});
  // One panic first, so that what is measured is the log itself and not
  // anything done once per process.
  testing::internal::CaptureStderr();
  EXPECT_EQ(component->vtbl->setState(component, throwing.get()), vst3::kResultFalse);
  testing::internal::GetCapturedStderr();

  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  setenv("SLOW_CONSTRUCTOR_READY", std::to_string(ready[1]).c_str(), 1);
  setenv("SLOW_CONSTRUCTOR_GO", std::to_string(go[0]).c_str(), 1);
  setenv("SLOW_CONSTRUCTOR_MS", "5000", 1);
  void* loaded = nullptr;
  std::thread loader([&] { loaded = dlopen(SLOW_CONSTRUCTOR_PATH, RTLD_NOW | RTLD_LOCAL); });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);  // the constructor runs, the loader's lock held

  testhost::MemoryStream throwing2(saved.Bytes(), {.throwOnRead = true});
  testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  const vst3::tresult r = component->vtbl->setState(component, throwing2.get());
  const double waited =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  loader.join();
  ASSERT_NE(loaded, nullptr) << dlerror();
  dlclose(loaded);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);

  EXPECT_EQ(r, vst3::kResultFalse);
  EXPECT_LT(waited, 250.0) << "the panic log waited for the loader";
  RecordProperty("panic_call_ms_beside_a_slow_dlopen", std::to_string(waited));
  EXPECT_EQ(log.rfind("tessel: panic in FwComponentSetState: host stream failed\n", 0), 0u) << log;
  // Each frame by its address, and the object and offset it lies at: the
  // module's own frames among them.
  EXPECT_NE(log.find("Quarrion.so+0x"), std::string::npos) << log;
  EXPECT_EQ(component->vtbl->terminate(component), vst3::kResultOk);
}

}  // namespace
