// The interface identifiers as bytes in memory; record layouts and slot
// offsets are checked by the static_asserts of the headers themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vst3/vst3.h"

namespace {

std::string hex(const vst3::TUID& id) {
  std::string s;
  char buf[4];
  for (uint8_t b : id) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    s += buf;
  }
  s.pop_back();
  return s;
}

TEST(AbiIdentifiers, InterfaceIdsHaveLinuxMemoryOrder) {
  struct Row {
    const char* name;
    const vst3::TUID& iid;
    const char* bytes;
  };
  const Row rows[] = {
      {"FUnknown", vst3::FUnknown::iid, "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46"},
      {"IPluginBase", vst3::IPluginBase::iid, "22 88 8D DB 15 6E 45 AE 83 58 B3 48 08 19 06 25"},
      {"IPluginFactory", vst3::IPluginFactory::iid,
       "7A 4D 81 1C 52 11 4A 1F AE D9 D2 EE 0B 43 BF 9F"},
      {"IPluginFactory2", vst3::IPluginFactory2::iid,
       "00 07 B6 50 F2 4B 4C 0B A4 64 ED B9 F0 0B 2A BB"},
      {"IPluginFactory3", vst3::IPluginFactory3::iid,
       "45 55 A2 AB C1 23 4E 57 9B 12 29 10 36 87 89 31"},
      {"IComponent", vst3::IComponent::iid, "E8 31 FF 31 F2 D5 43 01 92 8E BB EE 25 69 78 02"},
      {"IAudioProcessor", vst3::IAudioProcessor::iid,
       "42 04 3F 99 B7 DA 45 3C A5 69 E7 9D 9A AE C3 3D"},
      {"IEditController", vst3::IEditController::iid,
       "DC D7 BB E3 77 42 44 8D A8 74 AA CC 97 9C 75 9E"},
      {"IEditController2", vst3::IEditController2::iid,
       "7F 4E FE 59 F3 20 49 67 AC 27 A3 AE AF B6 30 38"},
      {"IUnitInfo", vst3::IUnitInfo::iid, "3D 4B D6 B5 91 3A 4F D2 A8 86 E7 68 A5 EB 92 C1"},
      {"IUnitHandler", vst3::IUnitHandler::iid, "4B 51 47 F8 46 54 48 6B 8D AB 30 BA 16 3A 3C 56"},
      {"IMidiMapping", vst3::IMidiMapping::iid, "DF 0F F9 F7 49 B7 46 69 B6 3A B7 32 7A DB F5 E5"},
      {"IPlugView", vst3::IPlugView::iid, "5B C3 25 07 D0 60 49 EA A6 15 1B 52 2B 75 5B 29"},
      {"IPlugViewContentScaleSupport", vst3::IPlugViewContentScaleSupport::iid,
       "65 ED 96 90 8A C4 45 25 8A AD EF 7A 72 EA 70 3F"},
      {"IPlugFrame", vst3::IPlugFrame::iid, "36 7F AF 01 AF A9 46 93 8D 4D A2 A0 ED 08 82 A3"},
      {"IBStream", vst3::IBStream::iid, "C3 BF 6E A2 30 99 47 52 9B 6B F9 90 1E E3 3E 9B"},
      {"IComponentHandler", vst3::IComponentHandler::iid,
       "93 A0 BE A3 0B D0 45 DB 8E 89 0B 0C C1 E4 6A C6"},
      {"IComponentHandler2", vst3::IComponentHandler2::iid,
       "F0 40 B4 B3 A3 60 45 EC AB CD C0 45 B4 D5 A2 CC"},
      {"IParameterChanges", vst3::IParameterChanges::iid,
       "A4 77 96 63 0B B6 4A 56 B4 43 84 A8 46 6F EB 9D"},
      {"IParamValueQueue", vst3::IParamValueQueue::iid,
       "01 26 3A 18 ED 07 4F 6F 98 C9 D3 56 46 86 F9 BA"},
      {"IEventList", vst3::IEventList::iid, "3A 2C 42 14 34 63 49 FE B2 C4 F3 97 B9 69 5A 44"},
      {"IConnectionPoint", vst3::IConnectionPoint::iid,
       "70 A4 15 6F 6E 6E 40 26 98 91 48 BF AA 60 D8 D1"},
      {"IProcessContextRequirements", vst3::IProcessContextRequirements::iid,
       "2A 65 43 03 EF 76 4E 3D 95 B5 FE 83 73 0E F6 D0"},
      {"IAudioPresentationLatency", vst3::IAudioPresentationLatency::iid,
       "30 9E CE 78 EB 7D 4F AE 8B 22 25 D9 09 FD 08 B6"},
      {"IHostApplication", vst3::IHostApplication::iid,
       "58 E5 95 CC DB 2D 49 69 8B 6A AF 8C 36 A6 64 E5"},
      {"IPlugInterfaceSupport", vst3::IPlugInterfaceSupport::iid,
       "4F B5 8B 9E 9E AA 4E 0F AB 36 1C 1C CC B5 6F EA"},
      {"IRunLoop", vst3::IRunLoop::iid, "18 C3 53 66 97 76 4F 1A 9C 5B 83 85 7A 87 13 89"},
      {"IEventHandler", vst3::IEventHandler::iid,
       "56 1E 65 C9 13 A0 49 6F 81 3A 2C 35 65 4D 79 83"},
      {"ITimerHandler", vst3::ITimerHandler::iid,
       "10 BD D9 4F 41 42 47 74 82 1F AD 8F EC A7 2C A9"},
      {"IMessage", vst3::IMessage::iid, "93 6F 03 3B C6 C0 47 DB BB 08 82 F8 13 C1 E6 13"},
      {"IAttributeList", vst3::IAttributeList::iid,
       "1E 5F 0A EB CC 7F 45 33 A2 54 40 11 38 AD 5E E4"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(hex(r.iid), r.bytes) << r.name;
  }
}

TEST(AbiIdentifiers, WordsAreStoredMostSignificantByteFirst) {
  EXPECT_EQ(hex(vst3::make_iid(0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00)),
            "11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00");
  // Not native-endian words: the first 8 bytes read as a little-endian integer.
  uint64_t first;
  std::memcpy(&first, vst3::IComponent::iid.data(), sizeof first);
  EXPECT_EQ(first, 0x0143D5F231FF31E8u);
}

TEST(AbiIdentifiers, EqualityIsByteWise) {
  const vst3::TUID copy = vst3::IComponent_iid;
  EXPECT_TRUE(vst3::iid_equal(copy.data(), vst3::IComponent::iid));
  EXPECT_FALSE(vst3::iid_equal(vst3::IEditController_iid.data(), vst3::IComponent::iid));
  EXPECT_FALSE(vst3::iid_equal(nullptr, vst3::FUnknown::iid));
  EXPECT_EQ(vst3::iid_from(copy.data()), vst3::IComponent_iid);
}

}  // namespace
