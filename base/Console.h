#pragma once
#include <QString>
#include <QtGlobal>
#include <vector>

namespace qh {

// Colour roles of the console: progress green, "OK" yellow, headers and "FEHLER"
// light red, everything else white. The colour returns to white after each text.
enum class Role { Plain, Progress, Ok, Error };

// Where long operations report. The desktop program's console is the terminal,
// qhtool's is stdout; both receive the same words.
class Console {
public:
    virtual ~Console() = default;
    virtual void Write(const QString& text, Role role = Role::Plain) = 0;
    virtual void Clear() = 0;
    // Readable progress beside the dots: a step name, bytes done of total.
    virtual void Progress(const QString& step, qint64 done, qint64 total) {
        Q_UNUSED(step)
        Q_UNUSED(done)
        Q_UNUSED(total)
    }
    virtual void ProgressDone() {}
};

// Collects everything written; for tests and for callers that want the text.
class RecordingConsole : public Console {
public:
    struct Entry {
        QString text;
        Role role;
    };
    void Write(const QString& text, Role role = Role::Plain) override { entries.push_back({text, role}); }
    void Clear() override {
        entries.clear();
        ++clears;
    }
    QString Text() const {
        QString all;
        for (const auto& e : entries)
            all += e.text;
        return all;
    }
    std::vector<Entry> entries;
    int clears = 0;
};

} // namespace qh
