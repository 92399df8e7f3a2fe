#pragma once
#include "base/Console.h"

#include <QString>
#include <QStringList>
#include <optional>

class QProcess;

// ISP flashing through the outside program avrdude: its programmer file, the
// device and fuse choice, the command line, and where avrdude and the file live.
// avrdude always runs from an argument list; no text here ever reaches a shell.
namespace qh {

inline const QString AvrdudeConfigFileName = QStringLiteral("avrdude_programmer.txt");
inline const QString AvrdudeConfigSection = QStringLiteral("avrdude-config");
inline const QString AvrdudeDefaultProgrammer = QStringLiteral("ponyser");
// Translated where it is shown (QCoreApplication::translate("qh::Avrdude", ...)).
inline const char* const AvrdudeNotFoundText =
    QT_TRANSLATE_NOOP("qh::Avrdude", "Datei 'avrdude.exe' nicht gefunden!");

// "avrdude.exe" on Windows, "avrdude" elsewhere.
QString AvrdudeProgramName();

struct AvrdudeConfig {
    QString programmer = AvrdudeDefaultProgrammer;
    QString port;
    QString parameter;
};

// Reads the value of key in section of an INI text the way the Windows profile
// functions do: section and key names without regard to case, the first entry
// wins, blanks around the value dropped, one pair of quotes around it removed,
// lines starting with ';' or '#' ignored. nullopt when the key is missing.
std::optional<QString> IniValue(const QString& iniText, const QString& section, const QString& key);

// The programmer settings: the defaults ("ponyser", defaultPort, no parameters),
// overridden by the keys that fileName holds. A missing or unreadable file keeps the
// defaults; an empty "Programmer" or "Port" does too, as avrdude cannot use either.
AvrdudeConfig ReadAvrdudeConfig(const QString& fileName, const QString& defaultPort);

// Splits text into arguments by the rules of a POSIX shell's words, without its
// expansions: blanks separate, '...' and "..." group, a backslash outside single
// quotes makes the next blank, quote or backslash literal. Other backslashes stay
// as they are, so Windows paths survive. nullopt (and error) for an open quote.
std::optional<QStringList> SplitArguments(const QString& text, QString* error = nullptr);

enum class IspBoard { None, Motorix, SteerBoard };

// The device and fuse tables, chosen by case-sensitive substrings of the full path.
struct IspTarget {
    QString part;       // e.g. "m8"
    QString partOption; // e.g. " -p m8 -U flash:w:"
    QString fuseOptions;
    IspBoard board = IspBoard::None; // board text of a bootloader file
};
IspTarget ChooseIspTarget(const QString& fullPath);

struct AvrdudeCommand {
    QString arguments;   // the command line as the terminal shows it
    QStringList argList; // the same, one entry per argument, for the process
    IspBoard board = IspBoard::None;
};

// The avrdude command for the chosen file; avrdude gets the file's name alone
// (with the format ":i" added where the name holds a ':').
// nullopt (and error) when the "Parameter" text cannot be split.
std::optional<AvrdudeCommand> BuildAvrdudeCommand(const AvrdudeConfig& config, const QString& fullPath,
                                                  QString* error = nullptr);

// The calls around the write that keep the board's memories: the reads of the backup
// (run in the backup's folder, so the files are named alone) and the EEPROM written back.
// Each with the same programmer, port, parameters and part as the write.
struct IspBackupCommands {
    QString part;
    QStringList files;      // what the reads make: eeprom.hex, flash.hex, lfuse.hex, ...
    AvrdudeCommand read;    // -U eeprom:r:eeprom.hex:i -U flash:r:flash.hex:i -U lfuse:r:lfuse.hex:h ...
    AvrdudeCommand restore; // -U eeprom:w:eeprom.hex:i
};
inline const QString IspEepromFile = QStringLiteral("eeprom.hex");
// The fuse and lock bytes the part has, as avrdude names them.
QStringList IspFuseMemories(const QString& part);
std::optional<IspBackupCommands> BuildIspBackupCommands(const AvrdudeConfig& config, const QString& fullPath,
                                                        QString* error = nullptr);

// The board text of a bootloader file, then the command line, as the terminal shows them.
void ReportIspCommand(Console& console, const AvrdudeCommand& cmd);

// Runs program with arguments (no shell) in workingFolder, showing every chunk of its
// error stream on console as it arrives, while events keep running; its standard
// output is dropped. Returns all it wrote to the error stream. *running points at
// the process while it runs, so that a handler inside the wait can kill it.
// startFailed: the program could not be started (then nothing ran).
// exitCode: avrdude's exit code; -1 when it did not end by itself (killed, not started).
QString RunAvrdudeProcess(const QString& program, const QStringList& arguments, const QString& workingFolder,
                          Console& console, QProcess** running, bool* startFailed, int* exitCode = nullptr);

// Where the tool and its copies live. Empty fields take the real places: the
// program's folder, the user's data folder for the tool, the PATH. Tests set them.
struct IspPlaces {
    QString toolDir;
    QString dataDir;
    std::optional<QStringList> searchPath;
};
IspPlaces& TheIspPlaces();
QString IspToolDir();
QString IspDataDir();

// avrdude in the tool's folder, else on the search path; empty when neither has it.
QString LocateAvrdude();

// The programmer file: the tool's folder, else the user's data folder (an installed
// program's folder is not the user's to edit).
QString AvrdudeConfigPath();

// Copies source into the tool's folder under its own name, replacing a file there;
// where that fails (a folder that is not writable), into the data folder. Returns
// the folder avrdude is to run in: where the copy went, else the file's own folder,
// so avrdude finds the name it is given either way. Never copies a file onto
// itself and never replaces avrdude, its programmer file or the tool itself.
QString CopyForAvrdude(const QString& source);

} // namespace qh
