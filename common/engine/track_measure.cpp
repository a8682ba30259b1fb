// Measuring tracks on a worker thread, and the deck's silence rule over audio::FileReader.
#include "common/engine/track_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/audio/file_reader.h"
#include "common/util/file_stamp.h"

namespace {

constexpr int kSilenceCacheEntries = 1024;

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

// Reads and drops `bytes` of the reader. False when it ends before.
bool SkipBytes(audio::FileReader& reader, int64_t bytes, std::vector<float>& scratch) {
  while (bytes > 0) {
    const int want = static_cast<int>(std::min<int64_t>(bytes / 4, static_cast<int64_t>(scratch.size())));
    const int n = reader.Read(scratch.data(), want);
    if (n <= 0) return false;
    bytes -= 4LL * n;
  }
  return true;
}

}  // namespace

SilenceInfo ScanSilence(const QString& path, float threshold, bool headOnly) {
  SilenceInfo info;
  // 1
  audio::Error error = audio::Error::Ok;
  std::unique_ptr<audio::FileReader> reader = audio::FileReader::Open(path, !headOnly, error);
  if (!reader) return info;
  const int64_t frameBytes = 4LL * std::max(1, reader->Channels());
  const double bytesPerSecond = static_cast<double>(frameBytes) * reader->SampleRate();
  const int64_t total = headOnly ? 0 : std::max<int64_t>(0, reader->LengthFrames()) * frameBytes;

  // 2. Head: blocks of 20 000 bytes up to the first sample above the threshold, then back to the
  // last sample before it that is not above a quarter of it.
  int64_t start = 0;
  int64_t headLoud = 0;  // samples from `start` to the first one above the threshold
  bool found = false;
  std::vector<float> block(5000);
  for (;;) {
    const int n = reader->Read(block.data(), static_cast<int>(block.size()));
    if (n <= 0) break;
    int i = 0;
    while (i < n && std::fabs(block[static_cast<size_t>(i)]) <= threshold) ++i;
    start += 4LL * i;
    if (i < n) {
      const int loudIndex = i;
      while (i > 0 && std::fabs(block[static_cast<size_t>(i)]) > threshold * 0.25f) {
        --i;
        start -= 4;
      }
      headLoud = loudIndex - i;
      found = true;
      break;
    }
  }
  // 3
  info.startSeconds = static_cast<float>(static_cast<double>(start) / bytesPerSecond);
  info.startBytes = ClampToInt32(start);
  if (headOnly) return info;

  // 4. Tail: each window is decoded from where it starts to the end of the file, and placed by
  // counting back from the end (the length is the number of frames the file decodes to), so a
  // seek that lands a little off (Ogg, VBR MP3) cannot shift the cut; the first window holds the
  // last 50 000 bytes, each next one starts twice as far back. The end found is the sample after
  // the last one above half the threshold. It never lies before the loud sample the head scan
  // found; a file that cannot be read there keeps its tail.
  int64_t end = start;
  if (found) {
    const int64_t loudEnd = start + 4LL * (headLoud + 1);
    int64_t windowBytes = 50000;
    bool decided = false;
    std::vector<float> window(12500);
    for (;;) {
      int64_t p = std::max<int64_t>(start, total - windowBytes);
      p -= p % frameBytes;
      if (!reader->Seek(p / frameBytes)) {
        // A decoder that cannot seek (Musepack, some raw streams): one window from the head cut
        // to the end, reached by decoding from the start of a fresh reader.
        p = start - start % frameBytes;
        reader = audio::FileReader::Open(path, true, error);
        if (!reader || !SkipBytes(*reader, p, window)) break;
      }
      // Bytes read from the seek to the end, and how many of them came after the last loud one.
      int64_t read = 0, afterLoud = 0;
      bool loud = false, failed = false;
      for (;;) {
        const int n = reader->Read(window.data(), static_cast<int>(window.size()));
        if (n < 0) failed = true;
        if (n <= 0) break;
        int i = n;
        while (i > 0 && std::fabs(window[static_cast<size_t>(i - 1)]) <= threshold * 0.5f) --i;
        if (i > 0) {
          loud = true;
          afterLoud = 4LL * (n - i);
        } else {
          afterLoud += 4LL * n;
        }
        read += 4LL * n;
      }
      if (failed || read == 0) break;
      if (loud) {
        end = total - afterLoud;
        decided = true;
        break;
      }
      if (p <= start) break;
      windowBytes *= 2;
    }
    end = decided ? std::clamp(end, loudEnd, total) : total;
  }
  // 5
  const int64_t tail = std::max<int64_t>(0, total - end);
  info.tailSeconds = static_cast<float>(static_cast<double>(tail) / bytesPerSecond);
  info.tailBytes = ClampToInt32(tail);
  info.totalBytes = ClampToInt32(total);
  return info;
}

// ---- MeasureJob ----

bool MeasureJob::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

void MeasureJob::Wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  doneChanged_.wait(lock, [this] { return done_; });
}

TrackMeasurement MeasureJob::Result() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

// ---- TrackMeasurer ----

TrackMeasurer& TrackMeasurer::Instance() {
  static TrackMeasurer measurer;
  return measurer;
}

TrackMeasurer::TrackMeasurer() : worker_([this] { Run(); }) {}

TrackMeasurer::~TrackMeasurer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queueChanged_.notify_all();
  worker_.join();
}

std::shared_ptr<MeasureJob> TrackMeasurer::FindLocked(const QString& path, bool silence, float threshold) const {
  const auto same = [&](const std::shared_ptr<MeasureJob>& job) {
    return job && job->path_ == path && job->silence_ == silence && (!silence || job->threshold_ == threshold);
  };
  if (same(running_)) return running_;
  for (const std::shared_ptr<MeasureJob>& job : queue_)
    if (same(job)) return job;
  return nullptr;
}

std::shared_ptr<MeasureJob> TrackMeasurer::Measure(const QString& path, bool silence, float threshold) {
  std::shared_ptr<MeasureJob> job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job = FindLocked(path, silence, threshold);
    if (!job) {
      job = std::make_shared<MeasureJob>();
      job->path_ = path;
      job->silence_ = silence;
      job->threshold_ = threshold;
    } else if (job != running_) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    }
    job->urgent_ = true;
    ++job->wanted_;
    // Before every measurement ahead, behind the decks' earlier ones.
    if (job != running_) {
      const auto firstAhead = std::find_if(queue_.begin(), queue_.end(), [](const auto& j) { return !j->urgent_; });
      queue_.insert(firstAhead, job);
    }
  }
  queueChanged_.notify_all();
  return job;
}

void TrackMeasurer::Release(const std::shared_ptr<MeasureJob>& job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job->wanted_ > 0) --job->wanted_;
    if (job->wanted_ == 0 && job != running_) {
      const auto it = std::find(queue_.begin(), queue_.end(), job);
      if (it != queue_.end()) queue_.erase(it);
    }
  }
  jobFinished_.notify_all();
}

void TrackMeasurer::Prefetch(const QString& path, bool silence, float threshold) {
  if (path.isEmpty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (FindLocked(path, silence, threshold)) return;
    auto job = std::make_shared<MeasureJob>();
    job->path_ = path;
    job->silence_ = silence;
    job->threshold_ = threshold;
    ++job->wanted_;  // nobody releases a measurement ahead: it always runs
    queue_.push_back(job);
  }
  queueChanged_.notify_all();
}

std::optional<SilenceInfo> TrackMeasurer::CachedSilence(const QString& path, float threshold) const {
  const FileStamp stamp = StampOfFile(path);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = silenceCache_.constFind(path);
  if (it == silenceCache_.constEnd() || it->size != stamp.size || it->modified != stamp.modified ||
      it->threshold != threshold)
    return std::nullopt;
  return it->silence;
}

void TrackMeasurer::Hold(bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = on;
  }
  queueChanged_.notify_all();
}

int TrackMeasurer::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
}

void TrackMeasurer::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  jobFinished_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void TrackMeasurer::Run() {
  for (;;) {
    std::shared_ptr<MeasureJob> job;
    bool urgent = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queueChanged_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
      running_ = job;
      urgent = job->urgent_;
    }
    TrackMeasurement result;
    const FileStamp stamp = StampOfFile(job->path_);
    audio::Error error = audio::Error::Ok;
    if (std::unique_ptr<audio::FileReader> reader = audio::FileReader::Open(job->path_, true, error)) {
      result.frames = reader->LengthFrames();
      result.sampleRate = reader->SampleRate();
      result.channels = reader->Channels();
      // A file measured ahead whose length its headers tell and that seeks without decoding
      // starts quickly as it is: its silence is left to the deck.
      const bool scan = job->silence_ && (urgent || reader->MeasuredByDecoding() || reader->SeeksByDecoding());
      reader.reset();
      if (scan) {
        result.silence = ScanSilence(job->path_, job->threshold_);
        result.silenceScanned = true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (silenceCache_.size() >= kSilenceCacheEntries) silenceCache_.clear();
        silenceCache_.insert(job->path_, CachedScan{stamp.size, stamp.modified, job->threshold_, result.silence});
      }
    }
    {
      std::lock_guard<std::mutex> lock(job->mutex_);
      job->result_ = result;
      job->done_ = true;
    }
    job->doneChanged_.notify_all();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.reset();
    }
    jobFinished_.notify_all();
  }
}
