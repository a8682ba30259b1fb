/*
 * Exercises the sample ring, the ALSA mixer and the start of a recording through their public
 * calls. The ring is checked first step by step on one thread, where the counts can be followed by
 * hand, then with a producer and a consumer running against each other. The mixer and recording
 * tests ask for devices or settings that must be refused and check what the caller gets back.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/audio/alsa_mixer.h"
#include "common/audio/capture.h"

namespace {

TEST(SampleRing, KeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit) {
  audio::SampleRing ring(8);
  const float first[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ring.Write(first, 6), 6u);
  float out[8] = {};
  EXPECT_EQ(ring.Read(out, 4), 4u);
  EXPECT_EQ(out[3], 4.0f);
  const float second[] = {7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(ring.Write(second, 7), 6u);  // 2 waiting + 6 fill the ring; 13 is dropped
  EXPECT_EQ(ring.Dropped(), 1u);
  EXPECT_EQ(ring.Available(), 8u);
  EXPECT_EQ(ring.Skip(3), 3u);  // 5, 6, 7
  EXPECT_EQ(ring.Read(out, 8), 5u);
  EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{8, 9, 10, 11, 12}));
  EXPECT_EQ(ring.Read(out, 8), 0u);
  EXPECT_EQ(ring.Skip(1), 0u);
}

TEST(SampleRing, ProducerAndConsumerThreadsSeeEverySampleOnceInOrder) {
  audio::SampleRing ring(512);
  constexpr int kTotal = 200000;
  std::thread producer([&] {
    float block[37];
    for (int next = 0; next < kTotal;) {
      const int n = std::min(37, kTotal - next);
      for (int i = 0; i < n; ++i) block[i] = float(next + i);
      // Retries what did not fit; a full ring drops, so only write what there is room for.
      const size_t room = ring.Capacity() - ring.Available();
      // Only the consumer takes samples out, so the room can only grow between this check and the
      // write, and Dropped() stays 0. With room for 10 of 37 samples, next moves by 10 and the
      // block is refilled from there.
      const size_t now = std::min<size_t>(size_t(n), room);
      next += int(ring.Write(block, now));
      if (now == 0) std::this_thread::yield();
    }
  });
  std::vector<float> seen;
  seen.reserve(kTotal);
  float block[64];
  while (int(seen.size()) < kTotal) {
    const size_t n = ring.Read(block, 64);
    seen.insert(seen.end(), block, block + n);
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(ring.Dropped(), 0u);
  // A float holds whole numbers exactly up to 16777216, so these values compare without rounding.
  for (int i = 0; i < kTotal; ++i) ASSERT_EQ(seen[size_t(i)], float(i)) << "at " << i;
}

TEST(AlsaMixer, CardThatCannotBeOpenedHasNoLinesAndDoesNothing) {
  std::unique_ptr<audio::SoundCardMixer> mixer = audio::OpenAlsaMixer("hw:97");
  EXPECT_EQ(mixer->DestinationCount(), 0);
  EXPECT_EQ(mixer->SourceCount(0), 0);
  audio::MixerLineState state;
  // A marker value: the failed read must leave the caller's state as it was.
  state.left = 123;
  EXPECT_FALSE(mixer->ReadLine(0, 1, &state));
  EXPECT_EQ(state.left, 123);
  EXPECT_FALSE(mixer->WriteLine(0, 1, 100, 100, 1));
}

TEST(AlsaMixer, CardOfADeviceNameIsItsHardwareNumber) {
  EXPECT_EQ(audio::AlsaCardOfDeviceName("HDA Intel PCH: ALC892 Analog (hw:1,0)"), "hw:1");
  EXPECT_EQ(audio::AlsaCardOfDeviceName("USB Audio CODEC: - (hw:12,3)"), "hw:12");
  // Names without a "(hw:card,device)" part give "default".
  EXPECT_EQ(audio::AlsaCardOfDeviceName("default"), "default");
  EXPECT_EQ(audio::AlsaCardOfDeviceName("No sound"), "default");
  EXPECT_EQ(audio::AlsaCardOfDeviceName(""), "default");
}

TEST(Recording, DeviceThatDoesNotExistGivesNoRecorder) {
  EXPECT_EQ(audio::StartRecording(100000), nullptr);
  EXPECT_EQ(audio::StartRecording(0, 44100, 3), nullptr);  // only mono or stereo
}

}  // namespace
