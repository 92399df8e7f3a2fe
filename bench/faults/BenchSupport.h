#pragma once
#include "app/Dialogs.h"

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <thread>

namespace qh::bench {

// Records every message box instead of showing it; questions are answered Yes
// (the update's "are you sure"), file dialogs give the scripted name.
class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() { SetDialogs(this); }
    ~RecordingDialogs() override { SetDialogs(nullptr); }
    void Message(const QString& caption, const QString& text, MsgIcon icon) override;
    bool AskYesNo(const QString& caption, const QString& text, MsgIcon icon) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExt) override;
    QString SaveFile(const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExt, bool confirmOverwrite) override;
    void ShowException(const QString& text) override;

    QStringList shown; // "caption: text"
    QString file;      // answer of OpenFile / SaveFile
    bool answer = true;
};

// Settings in a temporary INI file for the bench's life.
class BenchSettings {
public:
    BenchSettings();
    ~BenchSettings();
    QString Dir() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Ends the process when a run takes longer than its limit: a hang is a finding,
// and the main thread cannot be trusted to notice one itself.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    // Starts a run named what that must end within limitMs.
    void Arm(const char* what, int run, qint64 limitMs);
    void Disarm();

private:
    std::atomic<qint64> deadline{0};
    std::atomic<int> runNumber{0};
    std::atomic<const char*> name{""};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// CPU time used so far, in milliseconds: the whole process, and the calling thread.
double ProcessCpuMs();
double ThreadCpuMs();
// Resident set size in KiB.
long RssKiB();
qint64 WallMs();

int RunVanishCycles(int cycles);
int RunUpdates(int runs, bool throttle, uint32_t imageBytes, uint32_t seed);

} // namespace qh::bench
