// Playback heard through a real sound server: scripts/sound-server starts
// PulseAudio with a null sink, and the tests record that sink's monitor.

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Failure.h"
#include "MediaModule.h"
#include "StreamDevice.h"
#include "media/MediaTestFiles.h"

using vorlen::media::DeviceMode;
using vorlen::media::StreamDevice;

namespace {

// Records the monitor as 16-bit stereo and measures what arrived.
class Recorder {
public:
    bool start(const QString& monitor) {
        process_.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=") + monitor, QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                        QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
        if (!process_.waitForStarted(5000)) return false;
        // The monitor takes a moment before its first block arrives.
        QElapsedTimer waited;
        waited.start();
        while (process_.bytesAvailable() == 0 && waited.elapsed() < 5000) QTest::qWait(20);
        return process_.bytesAvailable() > 0;
    }
    ~Recorder() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    // Lets `settleMs` pass unheard, then returns the RMS level of the next
    // `ms` (at least a quarter of it must arrive; -1 when it does not).
    double level(int settleMs, int ms) {
        QTest::qWait(settleMs);
        process_.readAllStandardOutput();
        QByteArray data;
        QElapsedTimer waited;
        waited.start();
        const qsizetype wanted = qsizetype(ms) * 44100 * 4 / 1000;
        while ((waited.elapsed() < ms || data.size() < wanted / 4) && waited.elapsed() < 4 * ms) {
            QTest::qWait(20);
            data += process_.readAllStandardOutput();
        }
        const auto* samples = reinterpret_cast<const qint16*>(data.constData());
        const qsizetype count = data.size() / 2;
        if (count < wanted / 8) return -1;
        double sum = 0;
        for (qsizetype i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(count)) / 32768.0;
    }

private:
    QProcess process_;
};

constexpr double kSilent = 0.002;

bool silent(double level) {
    return level >= 0 && level < kSilent;
}

}  // namespace

class MediaAudioTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString monitor_;
    std::string path(const QString& name) const {
        return QFile::encodeName(dir_.filePath(name)).toStdString();
    }

private slots:
    void init() {
        if (qEnvironmentVariableIsSet("VORLEN_TEST_NO_OUTPUT")) return;
        monitor_ = qEnvironmentVariable("VORLEN_TEST_MONITOR");
        // On a developer's machine without PulseAudio the tests skip; CI must
        // have heard the sound, so there the missing server is a failure
        // (worded so that the skip rule of CTest does not match it).
        if (monitor_.isEmpty() && qgetenv("CI") == "true")
            QFAIL("CI has no sound server to play to: scripts/sound-server did not start PulseAudio");
        if (monitor_.isEmpty())
            QSKIP(
                "no sound server: scripts/sound-server did not start PulseAudio (VORLEN_TEST_MONITOR unset)");
    }

    void waveIsHeardAndPauseAndStopSilenceIt() {
        if (qEnvironmentVariableIsSet("VORLEN_TEST_NO_OUTPUT")) QSKIP("run with a sound server only");
        vorlen::testing::writeSineWav(path(QStringLiteral("tone.wav")), SF_FORMAT_PCM_16, 22050, 1, 4.0, 0.5);
        // The device the window plays through, from the media module.
        const auto module = vorlen::media::makeModuleDevice();
        vorlen::media::MediaDevice& device = *module;
        device.open(path(QStringLiteral("tone.wav")));
        Recorder recorder;
        QVERIFY(recorder.start(monitor_));
        QVERIFY2(silent(recorder.level(0, 400)), "open alone must not play");

        device.play();
        QCOMPARE(device.mode(), DeviceMode::Playing);
        const double playing = recorder.level(400, 400);
        QVERIFY2(playing > 0.2, qPrintable(QString::number(playing)));  // a 0.5 sine: 0.35

        device.pause();
        QCOMPARE(device.mode(), DeviceMode::Paused);
        QVERIFY(silent(recorder.level(400, 400)));
        const std::int64_t pausedAt = device.position();
        QVERIFY(pausedAt > 300 && pausedAt < 2000);

        device.play();
        QVERIFY(recorder.level(400, 400) > 0.2);
        device.stop();
        QCOMPARE(device.mode(), DeviceMode::Stopped);
        QVERIFY(silent(recorder.level(400, 400)));
    }

    void waveEndsByItselfAndPlaysAgainFromTheStart() {
        if (qEnvironmentVariableIsSet("VORLEN_TEST_NO_OUTPUT")) QSKIP("run with a sound server only");
        vorlen::testing::writeSineWav(path(QStringLiteral("short.wav")), SF_FORMAT_PCM_16, 44100, 2, 0.3);
        const auto module = vorlen::media::makeModuleDevice();
        vorlen::media::MediaDevice& device = *module;
        int changes = 0;
        device.setModeListener([&] { ++changes; });
        device.open(path(QStringLiteral("short.wav")));
        device.play();
        QTRY_COMPARE_WITH_TIMEOUT(device.mode(), DeviceMode::Stopped, 3000);
        QCOMPARE(changes, 1);
        QCOMPARE(device.position(), device.length());
        device.play();
        QCOMPARE(device.mode(), DeviceMode::Playing);
        QVERIFY(device.position() < device.length());
        QTRY_COMPARE_WITH_TIMEOUT(device.mode(), DeviceMode::Stopped, 3000);
    }

    void midiIsHeardAndSoundsTheSameAfterStop() {
        if (qEnvironmentVariableIsSet("VORLEN_TEST_NO_OUTPUT")) QSKIP("run with a sound server only");
        vorlen::testing::writeBytes(path(QStringLiteral("organ.MID")), vorlen::testing::organSong(6));
        StreamDevice device;
        device.open(path(QStringLiteral("organ.MID")));
        Recorder recorder;
        QVERIFY(recorder.start(monitor_));

        device.play();
        const double first = recorder.level(400, 700);
        QVERIFY2(first > 0.01, qPrintable(QString::number(first)));
        device.stop();
        QVERIFY(silent(recorder.level(400, 400)));

        device.play();
        const double second = recorder.level(400, 700);
        QVERIFY2(second > first * 0.7 && second < first * 1.4,
                 qPrintable(QStringLiteral("%1 then %2").arg(first).arg(second)));
        device.close();
        QCOMPARE(device.mode(), DeviceMode::NotOpen);
        QVERIFY(silent(recorder.level(400, 400)));
    }

    // Registered a second time with a sound server that is not there.
    void withoutOutputOpenWorksAndPlayFails() {
        if (!qEnvironmentVariableIsSet("VORLEN_TEST_NO_OUTPUT")) QSKIP("run with VORLEN_TEST_NO_OUTPUT only");
        vorlen::testing::writeSineWav(path(QStringLiteral("tone.wav")), SF_FORMAT_PCM_16, 8000, 1, 1.0);
        StreamDevice device;
        device.open(path(QStringLiteral("tone.wav")));
        QCOMPARE(device.mode(), DeviceMode::Stopped);
        try {
            device.play();
            QFAIL("play without an output device succeeded");
        } catch (const vorlen::Failure& f) {
            QCOMPARE(f.kind(), vorlen::Failure::Kind::Device);
        }
        QCOMPARE(device.mode(), DeviceMode::Stopped);
        device.close();
    }
};

// Qt 6.4's PulseAudio backend is torn down by a static destructor after the
// application object, and now and then asserts in libpulse while doing so
// (seen once in CI: "Assertion '!e->dead' failed" after every test had
// passed). The verdict is known by then: leave without those destructors.
int main(int argc, char** argv) {
    int result;
    {
        QCoreApplication app(argc, argv);
        MediaAudioTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    std::fflush(nullptr);
    std::_Exit(result);
}
#include "MediaAudioTest.moc"
