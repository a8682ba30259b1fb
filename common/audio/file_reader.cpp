/*
 * Wraps one owned decoder and turns its frame-based reads into counts of floats, checking
 * arguments before passing calls on.
 */
#include "common/audio/file_reader.h"

#include "common/audio/file_decoder.h"

namespace audio {

std::unique_ptr<FileReader> FileReader::Open(const QString& path, bool measure, Error& error) {
  std::unique_ptr<FileDecoder> decoder =
      FileDecoder::Open(path, measure ? LengthMode::kExact : LengthMode::kNone, error);
  if (!decoder) return nullptr;
  return std::unique_ptr<FileReader>(new FileReader(std::move(decoder)));
}

FileReader::FileReader(std::unique_ptr<FileDecoder> decoder) : decoder_(std::move(decoder)) {}
FileReader::~FileReader() = default;

int FileReader::SampleRate() const { return decoder_->SampleRate(); }
int FileReader::Channels() const { return decoder_->Channels(); }
int64_t FileReader::LengthFrames() const { return decoder_->LengthFrames(); }
bool FileReader::MeasuredByDecoding() const { return decoder_->MeasuredByDecoding(); }
bool FileReader::SeeksByDecoding() const { return decoder_->SeeksByDecoding(); }

int FileReader::Read(float* samples, int count) {
  if (!samples || count < 0) return -1;
  const int channels = decoder_->Channels();
  // Rounds down to whole frames: a count of 5 in stereo reads 2 frames and returns at most 4.
  const int frames = count / channels;
  const int got = decoder_->Read(samples, frames);
  // An error counts as -1 only while nothing has been read; after that it looks like the end of
  // the data, 0.
  if (got == 0 && frames > 0) return decoder_->Failed() && decoder_->Position() == 0 ? -1 : 0;
  return got * channels;
}

bool FileReader::Seek(int64_t frame) {
  if (frame < 0) return false;
  // Seeking exactly to the length is allowed. A length of 0 means not measured, so the limit is
  // then left to the decoder.
  if (decoder_->LengthFrames() > 0 && frame > decoder_->LengthFrames()) return false;
  return decoder_->Seek(frame);
}

}  // namespace audio
