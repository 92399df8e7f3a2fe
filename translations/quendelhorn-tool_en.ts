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
<context>
    <name>qhtool</name>
    <message>
        <source>  %1: %2 / %3 Bytes (%4 %)</source>
        <translation>  %1: %2 / %3 bytes (%4 %)</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>[j/n]</source>
        <translation>[y/n]</translation>
    </message>
    <message>
        <source>keine Schnittstelle gefunden</source>
        <translation>no port found</translation>
    </message>
    <message>
        <source>An %1 antwortet eine Firmware auf die Synchronisation, meldet aber keine Version: ist es ein Steer-Board?</source>
        <translation>A firmware on %1 answers the synchronisation but reports no version: is it a Steer-Board?</translation>
    </message>
    <message>
        <source>An %1 antwortet ein Steer-Board mit Firmware %2, die nicht zu diesem Programm passt: ein Firmware-Update (qhtool update FILE --port %1) hilft. %3</source>
        <translation>A Steer-Board on %1 answers with firmware %2, which does not match this program: a firmware update (qhtool update FILE --port %1) helps. %3</translation>
    </message>
    <message>
        <source>OK: an %1 antwortet ein Steer-Board, Firmware %2 (kompatibel).</source>
        <translation>OK: a Steer-Board answers on %1, firmware %2 (compatible).</translation>
    </message>
    <message>
        <source>An %1 antwortet der Bootloader, nicht die Firmware: das Board neu starten oder eine Firmware aufspielen (qhtool update FILE --port %1).</source>
        <translation>The bootloader answers on %1, not the firmware: restart the board or load a firmware (qhtool update FILE --port %1).</translation>
    </message>
    <message>
        <source>An %1 antwortet innerhalb einer Sekunde kein Board: ist es eingeschaltet, ist es das richtige Gerät, stimmen Kabel (TX/RX gekreuzt) und 57600 Baud?</source>
        <translation>No board answers on %1 within a second: is it switched on, is it the right device, are the cable (TX/RX crossed) and 57600 baud right?</translation>
    </message>
    <message>
        <source>%1 lässt sich nicht öffnen: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>Keine seriellen Schnittstellen gefunden: ist der Adapter eingesteckt? (lsusb und sudo dmesg | tail zeigen, ob das System ihn erkennt)</source>
        <translation>No serial ports found: is the adapter plugged in? (lsusb and sudo dmesg | tail show whether the system sees it)</translation>
    </message>
    <message>
        <source>Gefundene Schnittstellen:</source>
        <translation>Ports found:</translation>
    </message>
    <message>
        <source>Fehler bei Dekodierung!
</source>
        <translation>Decoding error!
</translation>
    </message>
    <message>
        <source>Steer-Board %1 an %2   %3 s   %4 Datensätze%5</source>
        <translation>Steer-Board %1 on %2   %3 s   %4 records%5</translation>
    </message>
    <message>
        <source>   (Keine Verbindung)</source>
        <translation>   (No connection)</translation>
    </message>
    <message>
        <source>	Keine Verbindung
</source>
        <translation>	No connection
</translation>
    </message>
    <message>
        <source>Verbindung zu %1 verloren, warte auf das Gerät...
</source>
        <translation>Connection to %1 lost, waiting for the device...
</translation>
    </message>
    <message>
        <source>Verbindung wiederhergestellt: %1
</source>
        <translation>Connection restored: %1
</translation>
    </message>
    <message>
        <source>%1 Datensätze in %2 geschrieben.
</source>
        <translation>%1 records written to %2.
</translation>
    </message>
    <message>
        <source>Verbinde mit dem Steer-Board an %1...
</source>
        <translation>Connecting to the Steer-Board on %1...
</translation>
    </message>
    <message>
        <source>WARNUNG</source>
        <translation>WARNING</translation>
    </message>
    <message>
        <source>Steer-Board %1 (kompatibel), lese die Kanalnamen...
</source>
        <translation>Steer-Board %1 (compatible), reading the channel names...
</translation>
    </message>
    <message>
        <source>Sicherung</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Parametersätze aus der Sicherung zurückschreiben?</source>
        <translation>Write the parameter sets of the backup back?</translation>
    </message>
    <message>
        <source>Parametersatz %1
</source>
        <translation>Parameter set %1
</translation>
    </message>
    <message>
        <source>nur in %1
</source>
        <translation>only in %1
</translation>
    </message>
    <message>
        <source>links</source>
        <translation>left</translation>
    </message>
    <message>
        <source>rechts</source>
        <translation>right</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Parametersatz %1 : %2
</source>
        <translation>Parameter set %1 : %2
</translation>
    </message>
    <message>
        <source>gesichert in %1
</source>
        <translation>saved in %1
</translation>
    </message>
    <message>
        <source>Sende Parametersatz %1 (&apos;%2&apos;, %3 Bytes): %4
</source>
        <translation>Sending parameter set %1 (&apos;%2&apos;, %3 bytes): %4
</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Ein Bootloader muss mit einem ISP-Programm übertragen werden!</source>
        <translation>A bootloader must be transferred with an ISP programmer!</translation>
    </message>
    <message>
        <source>EEPROM initalisieren...</source>
        <translation>Initialise EEPROM...</translation>
    </message>
    <message>
        <source>Wollen Sie wirklich das EEPROM neu initalisieren ?

Alle Parameter werden auf Defaultwerte zurückgesetzt !</source>
        <translation>Do you really want to re-initialise the EEPROM?

All parameters will be reset to their defaults!</translation>
    </message>
    <message>
        <source>Programmgröße: %1 Bytes</source>
        <translation>Program size: %1 bytes</translation>
    </message>
    <message>
        <source>Sicherung: %1</source>
        <translation>Backup: %1</translation>
    </message>
</context>
</TS>
