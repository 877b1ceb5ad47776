// Speakers and speaker arrangements. An arrangement is a bit set of speakers;
// channel k of a bus is its k-th set bit counting from bit 0 upward.
#pragma once

#include <bit>

#include "vst3/types.h"

namespace vst3 {

// Speaker{1} makes the shift 64 bits wide; a plain int 1 could not reach the positions from bit 32
// up. The bit position also decides channel order, so moving a speaker to another bit reorders the
// channels of the arrangements that use it.
inline constexpr Speaker kSpeakerL = Speaker{1} << 0;
inline constexpr Speaker kSpeakerR = Speaker{1} << 1;
inline constexpr Speaker kSpeakerC = Speaker{1} << 2;
inline constexpr Speaker kSpeakerLfe = Speaker{1} << 3;
inline constexpr Speaker kSpeakerLs = Speaker{1} << 4;
inline constexpr Speaker kSpeakerRs = Speaker{1} << 5;
inline constexpr Speaker kSpeakerLc = Speaker{1} << 6;
inline constexpr Speaker kSpeakerRc = Speaker{1} << 7;
inline constexpr Speaker kSpeakerS = Speaker{1} << 8;
// Since both names share bit 8, combining them adds one channel, not two.
inline constexpr Speaker kSpeakerCs = kSpeakerS;  // same bit as S
inline constexpr Speaker kSpeakerSl = Speaker{1} << 9;
inline constexpr Speaker kSpeakerSr = Speaker{1} << 10;
inline constexpr Speaker kSpeakerTc = Speaker{1} << 11;
inline constexpr Speaker kSpeakerTfl = Speaker{1} << 12;
inline constexpr Speaker kSpeakerTfc = Speaker{1} << 13;
inline constexpr Speaker kSpeakerTfr = Speaker{1} << 14;
inline constexpr Speaker kSpeakerTrl = Speaker{1} << 15;
inline constexpr Speaker kSpeakerTrc = Speaker{1} << 16;
inline constexpr Speaker kSpeakerTrr = Speaker{1} << 17;
inline constexpr Speaker kSpeakerLfe2 = Speaker{1} << 18;
inline constexpr Speaker kSpeakerM = Speaker{1} << 19;
// The numbering jumps from 19 to 24 because bits 20 to 23 hold the first four ambisonic channels,
// declared further down.
inline constexpr Speaker kSpeakerTsl = Speaker{1} << 24;
inline constexpr Speaker kSpeakerTsr = Speaker{1} << 25;
inline constexpr Speaker kSpeakerLcs = Speaker{1} << 26;
inline constexpr Speaker kSpeakerRcs = Speaker{1} << 27;
inline constexpr Speaker kSpeakerBfl = Speaker{1} << 28;
inline constexpr Speaker kSpeakerBfc = Speaker{1} << 29;
inline constexpr Speaker kSpeakerBfr = Speaker{1} << 30;
inline constexpr Speaker kSpeakerPl = Speaker{1} << 31;
inline constexpr Speaker kSpeakerPr = Speaker{1} << 32;
inline constexpr Speaker kSpeakerBsl = Speaker{1} << 33;
inline constexpr Speaker kSpeakerBsr = Speaker{1} << 34;
inline constexpr Speaker kSpeakerBrl = Speaker{1} << 35;
inline constexpr Speaker kSpeakerBrc = Speaker{1} << 36;
inline constexpr Speaker kSpeakerBrr = Speaker{1} << 37;
// Bits 38 to 58 belong to ACN4 to ACN24, so the wide pair lands on 59 and 60. As the highest bits
// in use, they come last in an arrangement that contains them.
inline constexpr Speaker kSpeakerLw = Speaker{1} << 59;
inline constexpr Speaker kSpeakerRw = Speaker{1} << 60;

// Ambisonic channels in ACN order.
inline constexpr Speaker kSpeakerACN0 = Speaker{1} << 20;
inline constexpr Speaker kSpeakerACN1 = Speaker{1} << 21;
inline constexpr Speaker kSpeakerACN2 = Speaker{1} << 22;
inline constexpr Speaker kSpeakerACN3 = Speaker{1} << 23;
// The ambisonic range continues at bit 38 after the gap left for other speakers. The bits still
// rise with the ACN number, so in a full set starting at ACN0 the channel index equals the ACN
// number: ACN4 is channel 4.
inline constexpr Speaker kSpeakerACN4 = Speaker{1} << 38;
inline constexpr Speaker kSpeakerACN5 = Speaker{1} << 39;
inline constexpr Speaker kSpeakerACN6 = Speaker{1} << 40;
inline constexpr Speaker kSpeakerACN7 = Speaker{1} << 41;
inline constexpr Speaker kSpeakerACN8 = Speaker{1} << 42;
inline constexpr Speaker kSpeakerACN9 = Speaker{1} << 43;
inline constexpr Speaker kSpeakerACN10 = Speaker{1} << 44;
inline constexpr Speaker kSpeakerACN11 = Speaker{1} << 45;
inline constexpr Speaker kSpeakerACN12 = Speaker{1} << 46;
inline constexpr Speaker kSpeakerACN13 = Speaker{1} << 47;
inline constexpr Speaker kSpeakerACN14 = Speaker{1} << 48;
inline constexpr Speaker kSpeakerACN15 = Speaker{1} << 49;
inline constexpr Speaker kSpeakerACN16 = Speaker{1} << 50;
inline constexpr Speaker kSpeakerACN17 = Speaker{1} << 51;
inline constexpr Speaker kSpeakerACN18 = Speaker{1} << 52;
inline constexpr Speaker kSpeakerACN19 = Speaker{1} << 53;
inline constexpr Speaker kSpeakerACN20 = Speaker{1} << 54;
inline constexpr Speaker kSpeakerACN21 = Speaker{1} << 55;
inline constexpr Speaker kSpeakerACN22 = Speaker{1} << 56;
inline constexpr Speaker kSpeakerACN23 = Speaker{1} << 57;
// With this one there are 25 ambisonic bits, enough for fourth order, (4 + 1) squared. The named
// sets below stop at third order.
inline constexpr Speaker kSpeakerACN24 = Speaker{1} << 58;

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0x0000000000000000ULL;
// Uses bit 19 (M), not L, so a bus holding just kSpeakerL has one channel too but does not compare
// equal to kMono.
inline constexpr SpeakerArrangement kMono = 0x0000000000080000ULL;
inline constexpr SpeakerArrangement kStereo = 0x0000000000000003ULL;
// This pair and the four after it have two channels like kStereo but different bits: 0x30 is Ls
// and Rs, 0xC0 is Lc and Rc, 0x600 is Sl and Sr, 0xC is C and Lfe, and the last is Lw and Rw.
// Compare the bits, not the channel count, to tell them apart.
inline constexpr SpeakerArrangement kStereoSurround = 0x0000000000000030ULL;
inline constexpr SpeakerArrangement kStereoCenter = 0x00000000000000C0ULL;
inline constexpr SpeakerArrangement kStereoSide = 0x0000000000000600ULL;
inline constexpr SpeakerArrangement kStereoCLfe = 0x000000000000000CULL;
inline constexpr SpeakerArrangement kStereoWide = 0x1800000000000000ULL;
// In the three- and four-channel sets, Cine includes C. The Music sets leave it out and use S, or
// Ls and Rs, instead: 0x7 is L R C, while 0x103 is L R S.
inline constexpr SpeakerArrangement k30Cine = 0x0000000000000007ULL;
inline constexpr SpeakerArrangement k30Music = 0x0000000000000103ULL;
inline constexpr SpeakerArrangement k31Cine = 0x000000000000000FULL;
// Channel order follows the bits, not the name: 0x10B gives L, R, Lfe, S, so Lfe is channel 2 here
// but channel 3 in k31Cine, where C comes before it.
inline constexpr SpeakerArrangement k31Music = 0x000000000000010BULL;
inline constexpr SpeakerArrangement k40Cine = 0x0000000000000107ULL;
inline constexpr SpeakerArrangement k40Music = 0x0000000000000033ULL;
inline constexpr SpeakerArrangement k41Cine = 0x000000000000010FULL;
inline constexpr SpeakerArrangement k41Music = 0x000000000000003BULL;
inline constexpr SpeakerArrangement k50 = 0x0000000000000037ULL;
inline constexpr SpeakerArrangement k51 = 0x000000000000003FULL;
inline constexpr SpeakerArrangement k60Cine = 0x0000000000000137ULL;
// Has no C: 0x633 is L R Ls Rs Sl Sr. k60Cine keeps C and adds Cs to the k50 set.
inline constexpr SpeakerArrangement k60Music = 0x0000000000000633ULL;
inline constexpr SpeakerArrangement k61Cine = 0x000000000000013FULL;
inline constexpr SpeakerArrangement k61Music = 0x000000000000063BULL;
// The Cine form adds Lc and Rc (0xC0) to k50, and the Music form adds Sl and Sr (0x600).
inline constexpr SpeakerArrangement k70Cine = 0x00000000000000F7ULL;
inline constexpr SpeakerArrangement k70Music = 0x0000000000000637ULL;
inline constexpr SpeakerArrangement k71Cine = 0x00000000000000FFULL;
inline constexpr SpeakerArrangement k71Music = 0x000000000000063FULL;
// Same value as k71Cine, just as k71CineSideFill below equals k71Music. A switch that lists both
// names of such a pair as cases won't compile, and a lookup by value can't tell which name was
// meant.
inline constexpr SpeakerArrangement k71CineFullFront = 0x00000000000000FFULL;
// k51 plus bits 26 and 27, Lcs and Rcs.
inline constexpr SpeakerArrangement k71CineFullRear = 0x000000000C00003FULL;
inline constexpr SpeakerArrangement k71CineSideFill = 0x000000000000063FULL;
// k51 plus bits 31 and 32, Pl and Pr, so the value needs more than 32 bits.
inline constexpr SpeakerArrangement k71Proximity = 0x000000018000003FULL;
inline constexpr SpeakerArrangement k80Cine = 0x00000000000001F7ULL;
// Cs (bit 8) sorts ahead of Sl and Sr (bits 9 and 10), so it is channel 5 here and channel 6 in
// k81Music, where Lfe shifts it by one.
inline constexpr SpeakerArrangement k80Music = 0x0000000000000737ULL;
inline constexpr SpeakerArrangement k81Cine = 0x00000000000001FFULL;
inline constexpr SpeakerArrangement k81Music = 0x000000000000073FULL;
// The two top speakers differ by family: 0x5000 adds Tfl and Tfr to the 5.x beds, while 0x3000000
// adds Tsl and Tsr to the 7.x beds.
inline constexpr SpeakerArrangement k50_2 = 0x0000000000005037ULL;
inline constexpr SpeakerArrangement k51_2 = 0x000000000000503FULL;
inline constexpr SpeakerArrangement k70_2 = 0x0000000003000637ULL;
inline constexpr SpeakerArrangement k71_2 = 0x000000000300063FULL;
// 0x2D000 sets bits 12, 14, 15 and 17, which are Tfl, Tfr, Trl and Trr. The center tops at bits 13
// and 16 stay clear.
inline constexpr SpeakerArrangement k50_4 = 0x000000000002D037ULL;
inline constexpr SpeakerArrangement k51_4 = 0x000000000002D03FULL;
inline constexpr SpeakerArrangement k70_4 = 0x000000000002D637ULL;
inline constexpr SpeakerArrangement k71_4 = 0x000000000002D63FULL;
inline constexpr SpeakerArrangement kAmbi1stOrderACN = 0x0000000000F00000ULL;
// Two runs of bits because of the gap in the ambisonic range: 20 to 23 for ACN0 to ACN3 and 38 to
// 42 for ACN4 to ACN8, 4 + 5 = 9 channels.
inline constexpr SpeakerArrangement kAmbi2cdOrderACN = 0x000007C000F00000ULL;
inline constexpr SpeakerArrangement kAmbi3rdOrderACN = 0x0003FFC000F00000ULL;
}  // namespace SpeakerArr

// These checks tie the hex literals to the named speaker bits, so a change on either side stops
// the build.
static_assert(SpeakerArr::kStereo == (kSpeakerL | kSpeakerR));
static_assert(SpeakerArr::kMono == kSpeakerM);
static_assert(SpeakerArr::k51 ==
              (kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs));
// Built on k51, so it depends on the check above for the lower six bits.
static_assert(SpeakerArr::k71Music == (SpeakerArr::k51 | kSpeakerSl | kSpeakerSr));
static_assert(SpeakerArr::kAmbi1stOrderACN ==
              (kSpeakerACN0 | kSpeakerACN1 | kSpeakerACN2 | kSpeakerACN3));

// Number of channels of an arrangement.
constexpr int32 channel_count(SpeakerArrangement arr) { return std::popcount(arr); }

// The count checks catch a dropped or extra bit but not a misplaced one: 0x5 would pass as stereo
// with two channels. A new arrangement is better pinned by its speaker bits as well. std::popcount
// accepts only unsigned types, which SpeakerArrangement is.
static_assert(channel_count(SpeakerArr::kEmpty) == 0);
static_assert(channel_count(SpeakerArr::kMono) == 1);
static_assert(channel_count(SpeakerArr::kStereo) == 2);
static_assert(channel_count(SpeakerArr::kStereoSurround) == 2);
static_assert(channel_count(SpeakerArr::kStereoCenter) == 2);
static_assert(channel_count(SpeakerArr::kStereoSide) == 2);
static_assert(channel_count(SpeakerArr::kStereoCLfe) == 2);
static_assert(channel_count(SpeakerArr::kStereoWide) == 2);
static_assert(channel_count(SpeakerArr::k30Cine) == 3);
static_assert(channel_count(SpeakerArr::k30Music) == 3);
static_assert(channel_count(SpeakerArr::k31Cine) == 4);
static_assert(channel_count(SpeakerArr::k31Music) == 4);
static_assert(channel_count(SpeakerArr::k40Cine) == 4);
static_assert(channel_count(SpeakerArr::k40Music) == 4);
static_assert(channel_count(SpeakerArr::k41Cine) == 5);
static_assert(channel_count(SpeakerArr::k41Music) == 5);
static_assert(channel_count(SpeakerArr::k50) == 5);
static_assert(channel_count(SpeakerArr::k51) == 6);
static_assert(channel_count(SpeakerArr::k60Cine) == 6);
static_assert(channel_count(SpeakerArr::k60Music) == 6);
static_assert(channel_count(SpeakerArr::k61Cine) == 7);
static_assert(channel_count(SpeakerArr::k61Music) == 7);
static_assert(channel_count(SpeakerArr::k70Cine) == 7);
static_assert(channel_count(SpeakerArr::k70Music) == 7);
static_assert(channel_count(SpeakerArr::k71Cine) == 8);
static_assert(channel_count(SpeakerArr::k71Music) == 8);
static_assert(channel_count(SpeakerArr::k71CineFullFront) == 8);
static_assert(channel_count(SpeakerArr::k71CineFullRear) == 8);
static_assert(channel_count(SpeakerArr::k71CineSideFill) == 8);
static_assert(channel_count(SpeakerArr::k71Proximity) == 8);
static_assert(channel_count(SpeakerArr::k80Cine) == 8);
static_assert(channel_count(SpeakerArr::k80Music) == 8);
static_assert(channel_count(SpeakerArr::k81Cine) == 9);
static_assert(channel_count(SpeakerArr::k81Music) == 9);
static_assert(channel_count(SpeakerArr::k50_2) == 7);
static_assert(channel_count(SpeakerArr::k51_2) == 8);
static_assert(channel_count(SpeakerArr::k70_2) == 9);
static_assert(channel_count(SpeakerArr::k71_2) == 10);
static_assert(channel_count(SpeakerArr::k50_4) == 9);
static_assert(channel_count(SpeakerArr::k51_4) == 10);
static_assert(channel_count(SpeakerArr::k70_4) == 11);
// Twelve is the bed of eight, Lfe included, plus four tops.
static_assert(channel_count(SpeakerArr::k71_4) == 12);
static_assert(channel_count(SpeakerArr::kAmbi1stOrderACN) == 4);
static_assert(channel_count(SpeakerArr::kAmbi2cdOrderACN) == 9);
// A full set of order n has (n + 1) squared channels, so third order gives 16.
static_assert(channel_count(SpeakerArr::kAmbi3rdOrderACN) == 16);

}  // namespace vst3
