// Leaks and reloads, the way scanning and long sessions treat a module:
// a thousand instances created, processed and released in one load, and
// the module loaded and unloaded a hundred times with an instance used and
// its editor opened (on a private X server) in each load. Nothing may stay behind: no thread, no
// file descriptor, no second copy of the module (it stays mapped after the host's dlclose, so that
// the system libraries under the editor are loaded once), and (in the sanitizer tree, where the
// leak checker runs at exit) no heap block, and no connection left on the X server.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/event_list.h"
#include "support/memory_stream.h"
#include "support/module.h"
#include "support/parameter_changes.h"
#include "support/plug_frame.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/view.h"
#include "xvfb/xvfb.h"

namespace {

using testhost::Ref;

// Entries of a /proc directory, without "." and "..".
int countEntries(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ++n;
  }
  closedir(d);
  return n;
}
int threads() { return countEntries("/proc/self/task"); }
// The directory stream itself holds one descriptor while counting.
int descriptors() { return countEntries("/proc/self/fd") - 1; }

// The sockets the X server holds open: its listening ones and one per
// client.
int serverSockets(pid_t server) {
  const std::string dir = "/proc/" + std::to_string(server) + "/fd";
  int n = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    char target[64] = {};
    const std::string path = dir + "/" + e->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).starts_with("socket:"))
      ++n;
  }
  closedir(d);
  return n;
}

// Opens the instance's editor in `parent`, lets it tick and closes it.
void openEditorOnce(vst3::IEditController* controller, uint32_t parent) {
  testhost::PlugFrame frame;
  auto view = Ref<vst3::IPlugView>::Adopt(controller->vtbl->createView(controller, "editor"));
  ASSERT_TRUE(view);
  ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), vst3::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                 vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultOk);
  for (int i = 0; i < 3; ++i) frame.runLoop().FireTimers();
  EXPECT_EQ(view->vtbl->removed(view.get()), vst3::kResultOk);
  EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
  EXPECT_EQ(view->vtbl->setFrame(view.get(), nullptr), vst3::kResultOk);
  EXPECT_EQ(view.Reset(), 0u);
}

// Executable mappings of the module: one per copy in memory.
int moduleCopies() {
  std::ifstream maps("/proc/self/maps");
  const std::string path = testhost::BuiltModulePath();
  const std::string name = path.substr(path.rfind('/') + 1);
  int n = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.find(name) != std::string::npos && line.find(" r-xp ") != std::string::npos) ++n;
  return n;
}

// One instance through a host's whole sequence; `terminate` false leaves
// the termination to the final release, as some hosts do. With a parent
// window the editor is opened once.
void useInstance(vst3::IPluginFactory* factory, int seed, bool terminate, uint32_t parent = 0) {
  vst3::PClassInfo info{};
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &info), vst3::kResultOk);
  void* obj = nullptr;
  ASSERT_EQ(factory->vtbl->createInstance(
                factory, reinterpret_cast<const char*>(info.cid.data()),
                reinterpret_cast<const char*>(vst3::IComponent::iid.data()), &obj),
            vst3::kResultOk);
  auto component = Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
  auto processor = testhost::Query<vst3::IAudioProcessor>(component.get());
  auto controller = testhost::Query<vst3::IEditController>(component.get());
  ASSERT_TRUE(processor && controller);
  ASSERT_EQ(component->vtbl->initialize(component.get(), nullptr), vst3::kResultOk);
  vst3::ProcessSetup setup = testhost::MakeSetup(48000, 128);
  ASSERT_EQ(processor->vtbl->setupProcessing(processor.get(), &setup), vst3::kResultOk);
  ASSERT_EQ(component->vtbl->setActive(component.get(), 1), vst3::kResultOk);
  ASSERT_EQ(processor->vtbl->setProcessing(processor.get(), 1), vst3::kResultOk);

  testhost::ProcessBlock block(128);
  for (size_t i = 0; i < 128; ++i) {
    block.Input(0)[i] = static_cast<float>(std::sin(0.02 * static_cast<double>(i + seed)));
    block.Input(1)[i] = 0.5f * block.Input(0)[i];
  }
  testhost::ParameterChanges changes({{static_cast<vst3::ParamID>(seed % 11), 17, 0.3},
                                      {11, 64, static_cast<double>(seed % 4) / 3}});
  testhost::EventList events({testhost::NoteOn(3, 0, 40, 0.9f)});
  block.SetInputChanges(changes.get());
  block.SetInputEvents(events.get());
  for (int b = 0; b < 3; ++b) {
    ASSERT_EQ(processor->vtbl->process(processor.get(), block.get()), vst3::kResultOk);
    for (float x : block.Output(0)) ASSERT_TRUE(std::isfinite(x));
  }
  testhost::MemoryStream state;
  ASSERT_EQ(component->vtbl->getState(component.get(), state.get()), vst3::kResultOk);
  testhost::MemoryStream back(state.Bytes());
  ASSERT_EQ(controller->vtbl->setComponentState(controller.get(), back.get()), vst3::kResultOk);
  if (parent != 0) {
    openEditorOnce(controller.get(), parent);
    if (::testing::Test::HasFatalFailure()) return;
  } else if (vst3::IPlugView* view = controller->vtbl->createView(controller.get(), "editor")) {
    // Asked for and released unopened, as a host checking for an editor.
    EXPECT_EQ(view->vtbl->release(view), 0u);
  }

  if (terminate) {
    ASSERT_EQ(processor->vtbl->setProcessing(processor.get(), 0), vst3::kResultOk);
    ASSERT_EQ(component->vtbl->setActive(component.get(), 0), vst3::kResultOk);
    ASSERT_EQ(component->vtbl->terminate(component.get()), vst3::kResultOk);
  }
  controller.Reset();
  processor.Reset();
  EXPECT_EQ(component.Reset(), 0u);
}

TEST(Reload, AThousandInstancesLeaveNothingBehind) {
  const int threadsBefore = threads(), fdsBefore = descriptors();
  {
    auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_TRUE(loaded->Enter());
    auto factory = loaded->Factory();
    ASSERT_TRUE(factory);
    for (int i = 0; i < 1000; ++i) {
      useInstance(factory.get(), i, i % 3 != 0);
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(descriptors(), fdsBefore);
    EXPECT_EQ(factory.Reset(), 0u);
  }
  EXPECT_LE(moduleCopies(), 1);
  EXPECT_EQ(threads(), threadsBefore);
  EXPECT_EQ(descriptors(), fdsBefore);
}

TEST(Reload, AHundredLoadsAndUnloadsLeaveNothingBehind) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  xvfb::Server* server = xvfb::Shared(&why);
  ASSERT_NE(server, nullptr) << "start Xvfb: " << why;
  xvfb::Client host;
  ASSERT_TRUE(host.ok());
  const uint32_t parent = host.CreateHostWindow(800, 480);
  host.Sync();
  const int socketsBefore = serverSockets(server->Pid());
  const int threadsBefore = threads(), fdsBefore = descriptors();
  for (int load = 0; load < 100; ++load) {
    SCOPED_TRACE(load);
    auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_TRUE(loaded->Enter());
    auto factory = loaded->Factory();
    ASSERT_TRUE(factory);
    // A scan: the factory's records only.
    vst3::PFactoryInfo info{};
    ASSERT_EQ(factory->vtbl->getFactoryInfo(factory.get(), &info), vst3::kResultOk);
    ASSERT_EQ(factory->vtbl->countClasses(factory.get()), 1);
    useInstance(factory.get(), load, load % 2 == 0, parent);
    if (HasFatalFailure()) return;
    EXPECT_EQ(factory.Reset(), 0u);
    loaded->Exit();
  }
  // The server sees a closed connection when it next reads from it.
  for (int i = 0; i < 200 && serverSockets(server->Pid()) != socketsBefore; ++i) usleep(10000);
  EXPECT_EQ(serverSockets(server->Pid()), socketsBefore);
  // Every load found the one copy already in memory.
  EXPECT_EQ(moduleCopies(), 1);
  EXPECT_EQ(threads(), threadsBefore);
  EXPECT_EQ(descriptors(), fdsBefore);
}

}  // namespace
