#include "generator/generation_job.h"

#include <QMetaObject>

// Keeps the engine's message boxes for the UI thread. Used by the worker only while it runs.
class GenerationJob::Collector : public MessageReporter {
 public:
  explicit Collector(QList<CollectedMessage>& messages) : messages_(messages) {}
  void ShowMessage(MessageKind kind, const QString& caption, const QString& text) override {
    messages_.append({kind, caption, text});
  }

 private:
  QList<CollectedMessage>& messages_;
};

GenerationJob::GenerationJob(PlaylistGenerator& generator, QObject* parent) : QObject(parent), generator_(generator) {}

GenerationJob::~GenerationJob() {
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
  generator_.SetRunControl(nullptr, nullptr);
  generator_.SetReporter(nullptr);
}

bool GenerationJob::Start(const QString& outputPath, const GeneratorTemplate& value, const GeneratorOptions& options) {
  if (running_) return false;
  running_ = true;
  cancel_.store(false);
  progress_.store(0);
  messages_.clear();
  result_ = GenerationResult{};
  const int run = ++run_;
  worker_ = std::thread([this, run, outputPath, value, options] {
    Collector collector(messages_);
    generator_.SetReporter(&collector);
    generator_.SetRunControl(&cancel_, &progress_);
    result_ = generator_.Generate(outputPath, value, options);
    generator_.SetRunControl(nullptr, nullptr);
    generator_.SetReporter(nullptr);
    // Delivered on the UI thread; dropped when the job is gone by then or Wait delivered it.
    QMetaObject::invokeMethod(this, [this, run] { if (run == run_) Deliver(); }, Qt::QueuedConnection);
  });
  return true;
}

void GenerationJob::Wait() { Deliver(); }

void GenerationJob::Deliver() {
  if (!running_) return;
  if (worker_.joinable()) worker_.join();
  running_ = false;
  emit finished(result_, messages_);
}
