<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>Sicherung vor dem Update</source>
        <translation>Backup before update</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Die Steuerplatinen des Quendelhorn beobachten, einstellen und aktualisieren.</source>
        <translation>Watch, tune and update the Quendelhorn controller boards.</translation>
    </message>
    <message>
        <source>Die Einstellungen in dieser INI-Datei halten.</source>
        <translation>Keep the settings in this INI file.</translation>
    </message>
    <message>
        <source>DATEI</source>
        <translation>FILE</translation>
    </message>
    <message>
        <source>Diese serielle Schnittstelle für diesen Lauf nehmen.</source>
        <translation>Use this serial port for the run.</translation>
    </message>
    <message>
        <source>GERÄT</source>
        <translation>DEV</translation>
    </message>
    <message>
        <source>Mit dem eingebauten simulierten Steer-Board verbinden.</source>
        <translation>Connect to the built-in simulated Steer-Board.</translation>
    </message>
    <message>
        <source>In dieser Sprache (de, en) statt der des Systems sprechen.</source>
        <translation>Speak this language (de, en) instead of the system&apos;s.</translation>
    </message>
    <message>
        <source>SPRACHE</source>
        <translation>LANG</translation>
    </message>
</context>
<context>
    <name>qh::Language</name>
    <message>
        <source>--language nimmt de oder en, nicht &apos;%1&apos;</source>
        <translation>--language takes de or en, not &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>qh::LanguageMenu</name>
    <message>
        <source>Sprache (ab dem nächsten Start)</source>
        <translation>Language (from the next start)</translation>
    </message>
    <message>
        <source>Sprache des Systems</source>
        <translation>The system&apos;s language</translation>
    </message>
</context>
</TS>
