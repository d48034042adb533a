// The Add dialog opened in the working folder as the button opens it: when
// its list shows the first file, when it holds them all, and the longest
// time the window's event loop was kept from running meanwhile (what the
// user feels as a frozen window), with the processor time the window's
// thread spent in that stall (what the stall would last on an idle
// machine). Prints one line of figures.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "Dialogs.h"
#include "TForm1.h"

namespace {

constexpr int kTickMs = 5;
constexpr int kGiveUpMs = 60000;

// Processor time of the calling thread.
qint64 threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class TimedDialogs : public Dialogs {
public:
    explicit TimedDialogs(const QElapsedTimer& clock, int files) : clock_(clock), files_(files) {}

    std::optional<QString> execFileDialog(QFileDialog& dialog) override {
        auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        dialog.open();
        qint64 firstMs = -1, allMs = -1, lastTick = clock_.elapsed(), longestStall = 0;
        qint64 lastCpu = threadCpuMs(), longestStallCpu = 0;
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock_.elapsed(), cpu = threadCpuMs();
            if (now - lastTick - kTickMs > longestStall) {
                longestStall = now - lastTick - kTickMs;
                longestStallCpu = cpu - lastCpu;
            }
            lastTick = now;
            lastCpu = cpu;
            const int rows = list ? list->model()->rowCount(list->rootIndex()) : 0;
            if (firstMs < 0 && rows > 0) firstMs = now;
            if (allMs < 0 && rows >= files_) allMs = now;
            if ((allMs >= 0 && now - allMs > 1000) || now > kGiveUpMs) loop.quit();
        });
        tick.start(kTickMs);
        loop.exec();
        std::printf(
            "files %d: first rows after %lld ms, all after %lld ms, longest stall %lld ms (%lld ms of "
            "the window thread's processor time)\n",
            files_, static_cast<long long>(firstMs), static_cast<long long>(allMs),
            static_cast<long long>(longestStall), static_cast<long long>(longestStallCpu));
        dialog.reject();
        return std::nullopt;
    }
    void showBox(BoxKind, const QString&) override {}

private:
    const QElapsedTimer& clock_;
    int files_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int files = int(QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size());
    QElapsedTimer clock;
    TForm1 form(std::make_unique<TimedDialogs>(clock, files));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    clock.start();
    form.findChild<QPushButton*>(QStringLiteral("BtnAdd"))->click();
    return 0;
}
