<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>BoardRuns</name>
    <message>
        <source>--port all: kein USB-Seriell-Adapter gefunden</source>
        <translation>--port all: no USB serial adapter found</translation>
    </message>
    <message>
        <source>fertig</source>
        <translation>done</translation>
    </message>
    <message>
        <source>FEHLER: </source>
        <translation>ERROR: </translation>
    </message>
    <message>
        <source>  %1 Bytes/s, noch %2 s</source>
        <translation>  %1 bytes/s, %2 s left</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Seriennummer</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>vorher</source>
        <translation>before</translation>
    </message>
    <message>
        <source>nachher</source>
        <translation>after</translation>
    </message>
    <message>
        <source>Ergebnis</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Zeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Sicherung</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>nicht beendet</source>
        <translation>not finished</translation>
    </message>
    <message>
        <source>Der Bericht %1 kann nicht geschrieben werden: %2</source>
        <translation>The report %1 cannot be written: %2</translation>
    </message>
    <message>
        <source>keine Antwort auf das Lesen von Parametersatz %1</source>
        <translation>no answer to the read of parameter set %1</translation>
    </message>
    <message>
        <source>--port %1 und --port %2 sind dasselbe Gerät: kein Board angesprochen</source>
        <translation>--port %1 and --port %2 are the same device: no board touched</translation>
    </message>
    <message>
        <source>--report: %1; kein Board angesprochen</source>
        <translation>--report: %1; no board touched</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>die Ausgabe lässt sich nicht mehr schreiben (%1): Abbruch</source>
        <translation>the output can no longer be written (%1): aborting</translation>
    </message>
    <message>
        <source>%1 und %2 sind dieselbe Datei: nichts getan</source>
        <translation>%1 and %2 are the same file: nothing done</translation>
    </message>
</context>
<context>
    <name>DebugWindow</name>
    <message>
        <source>Propeller entfernt? Die Motoren laufen mit den eingestellten Werten an.</source>
        <translation>Propellers removed? The motors start with the values set.</translation>
    </message>
    <message>
        <source>Empfangsaktivität</source>
        <translation>Receive activity</translation>
    </message>
    <message>
        <source>Taste %1 des Boards</source>
        <translation>Board key %1</translation>
    </message>
    <message>
        <source>Anzahl Punkte im sichtbaren Bereich</source>
        <translation>Number of points in the visible range</translation>
    </message>
    <message>
        <source>X-Achse:</source>
        <translation>X axis:</translation>
    </message>
    <message>
        <source>Analogdaten:</source>
        <translation>Analog data:</translation>
    </message>
    <message>
        <source>Intervall (ms)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>Remote-Display:</source>
        <translation>Remote display:</translation>
    </message>
    <message>
        <source>Intervall</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>Motortest aktiv</source>
        <translation>Motor test active</translation>
    </message>
    <message>
        <source>vorne</source>
        <translation>front</translation>
    </message>
    <message>
        <source>hinten</source>
        <translation>rear</translation>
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
        <source>ALLE</source>
        <translation>ALL</translation>
    </message>
    <message>
        <source>Motortest</source>
        <translation>Motor test</translation>
    </message>
    <message>
        <source>Controller flashen &amp;&amp; Terminal...</source>
        <translation>Flash controller &amp;&amp; terminal...</translation>
    </message>
    <message>
        <source>Steer-Board Parametereinstellungen</source>
        <translation>Steer-Board parameter settings</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Titel-Index: %1</source>
        <translation>Title index: %1</translation>
    </message>
    <message>
        <source>WARNUNG</source>
        <translation>WARNING</translation>
    </message>
    <message>
        <source>Verbinde mit Quendelhorn...</source>
        <translation>Connecting to Quendelhorn...</translation>
    </message>
    <message>
        <source>STOPP</source>
        <translation>STOP</translation>
    </message>
    <message>
        <source>Motorwert %1</source>
        <translation>Motor value %1</translation>
    </message>
    <message>
        <source>Live-Werte ruhen</source>
        <translation>Live values paused</translation>
    </message>
    <message>
        <source>Während des Motortests fragt das Programm keine Messwerte ab.</source>
        <translation>While the motor test runs, the program polls no measurements.</translation>
    </message>
    <message>
        <source>verbunden</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>Motortest: Werte ruhen</source>
        <translation>Motor test: values paused</translation>
    </message>
    <message>
        <source>Keine Verbindung</source>
        <translation>No connection</translation>
    </message>
    <message>
        <source>Wiedergabe</source>
        <translation>replay</translation>
    </message>
    <message>
        <source>Anzeige des Boards, Zeile %1</source>
        <translation>The board&apos;s display, line %1</translation>
    </message>
    <message>
        <source>Schaltet zwischen den Kanälen 1–16 und 17–32 um: Klick, Leertaste oder Eingabetaste</source>
        <translation>Switches between channels 1–16 and 17–32: click, Space or Return</translation>
    </message>
    <message>
        <source>Messen</source>
        <translation>Measure</translation>
    </message>
</context>
<context>
    <name>LineRecordControls</name>
    <message>
        <source>Aufzeichnen</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Zeichnet jedes Byte der Leitung mit seiner Zeit in eine Datei auf</source>
        <translation>Records every byte on the line with its time into a file</translation>
    </message>
    <message>
        <source>Abspielen...</source>
        <translation>Replay...</translation>
    </message>
    <message>
        <source>Öffnet eine Aufzeichnung und spielt sie in diesem Fenster ab</source>
        <translation>Opens a recording and replays it in this window</translation>
    </message>
    <message>
        <source>Aufzeichnung abspielen</source>
        <translation>Replay a recording</translation>
    </message>
    <message>
        <source>Leitung aufzeichnen</source>
        <translation>Record the line</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>%1 Bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Aufgezeichnete Zeit und Größe der Datei</source>
        <translation>Time recorded and size of the file</translation>
    </message>
</context>
<context>
    <name>LineRecordReader</name>
    <message>
        <source>%1 ist keine Aufzeichnung der Leitung.</source>
        <translation>%1 is no recording of the line.</translation>
    </message>
    <message>
        <source>%1 ist eine Aufzeichnung im Format %2; dieses Programm liest Format %3.</source>
        <translation>%1 is a recording in format %2; this program reads format %3.</translation>
    </message>
    <message>
        <source>Der Kopf der Aufzeichnung %1 ist beschädigt.</source>
        <translation>The header of the recording %1 is damaged.</translation>
    </message>
    <message>
        <source>Die Aufzeichnung %1 ist nach %2 s beschädigt (Byte %3: %4); wiedergegeben bis dort.</source>
        <translation>The recording %1 is damaged after %2 s (byte %3: %4); played back up to there.</translation>
    </message>
    <message>
        <source>Die Aufzeichnung %1 endet mitten in einem Eintrag (nach %2 s), sie wurde wohl unterbrochen; wiedergegeben bis dort.</source>
        <translation>The recording %1 ends in the middle of an entry (after %2 s), it was probably interrupted; played back up to there.</translation>
    </message>
    <message>
        <source>unbekannter Eintrag</source>
        <translation>unknown entry</translation>
    </message>
    <message>
        <source>unbekannte Marke</source>
        <translation>unknown mark</translation>
    </message>
    <message>
        <source>unlesbare Zeit</source>
        <translation>unreadable time</translation>
    </message>
    <message>
        <source>unmögliche Zeit</source>
        <translation>impossible time</translation>
    </message>
    <message>
        <source>unlesbare Länge</source>
        <translation>unreadable length</translation>
    </message>
    <message>
        <source>unmögliche Länge</source>
        <translation>impossible length</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Sicherung vor dem Update</source>
        <translation>Backup before update</translation>
    </message>
    <message>
        <source>Schnittstelle öffnen/trennen</source>
        <translation>Open/close the port</translation>
    </message>
    <message>
        <source>EEPROM neu initalisieren...</source>
        <translation>Re-initialise EEPROM...</translation>
    </message>
    <message>
        <source>Sicherungen der Parametersätze</source>
        <translation>Backups of the parameter sets</translation>
    </message>
    <message>
        <source>Update Software (seriell)...</source>
        <translation>Update software (serial)...</translation>
    </message>
    <message>
        <source>über Bootlader updaten...</source>
        <translation>update through the bootloader...</translation>
    </message>
    <message>
        <source>Bootloader flashen...</source>
        <translation>flash the bootloader...</translation>
    </message>
    <message>
        <source>Verbindung wiederhergestellt: %1</source>
        <translation>Connection restored: %1</translation>
    </message>
    <message>
        <source> - Quendelhorn-Projekt</source>
        <translation> - Quendelhorn project</translation>
    </message>
    <message>
        <source>Schnittstelle: %1 (%2), der erste USB-Seriell-Adapter; eine andere ist unten links neben der Lampe zu wählen.</source>
        <translation>Port: %1 (%2), the first USB serial adapter; choose another at the bottom left beside the lamp.</translation>
    </message>
    <message>
        <source>FEHLER: Konnte COM-Port nicht öffnen !</source>
        <translation>ERROR: Could not open the COM port!</translation>
    </message>
    <message>
        <source>Schnittstelle %1 nicht verfügbar.</source>
        <translation>Port %1 not available.</translation>
    </message>
    <message>
        <source>Debug-Mode aus.</source>
        <translation>Debug mode off.</translation>
    </message>
    <message>
        <source>Automatisch wieder verbinden</source>
        <translation>Reconnect automatically</translation>
    </message>
    <message>
        <source>Über Bootloader updaten...</source>
        <translation>Update through the bootloader...</translation>
    </message>
    <message>
        <source>HEX-Datei (*.hex,*.hcx)|*.hex;*.hcx</source>
        <translation>HEX file (*.hex,*.hcx)|*.hex;*.hcx</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Sicherung</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Sicherungsordner öffnen...</source>
        <translation>Open the backups folder...</translation>
    </message>
    <message>
        <source>an</source>
        <translation>on</translation>
    </message>
    <message>
        <source>fragen</source>
        <translation>ask</translation>
    </message>
    <message>
        <source>aus</source>
        <translation>off</translation>
    </message>
    <message>
        <source>ABBRUCH.</source>
        <translation>ABORTED.</translation>
    </message>
    <message>
        <source>HEX-Dateien|*.hex</source>
        <translation>HEX files|*.hex</translation>
    </message>
    <message>
        <source>FEHLER: &apos;Parameter&apos; in &apos;</source>
        <translation>ERROR: &apos;Parameter&apos; in &apos;</translation>
    </message>
    <message>
        <source>
<byte value="xd"/>Keine Schnittstelle gewählt: bitte unten links im Feld neben der Lampe die Schnittstelle wählen (ttyUSB0, ttyACM0, ...), dann &apos;Debug...&apos;.
<byte value="xd"/></source>
        <translation>
<byte value="xd"/>No port chosen: please choose the port in the field beside the lamp at the bottom left (ttyUSB0, ttyACM0, ...), then &apos;Debug...&apos;.
<byte value="xd"/><byte value="xd"/>No port chosen: please choose the port in the field beside the lamp at the bottom left (ttyUSB0, ttyACM0, ...), then &apos;Debug...&apos;.
<byte value="xd"/></translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>
<byte value="xd"/>Ein Vorgang am Board läuft noch: das Programm kann erst nach seinem Ende geschlossen werden.
<byte value="xd"/></source>
        <translation>
<byte value="xd"/>An operation on the board is still running: the program can be closed only when it has ended.
<byte value="xd"/></translation>
    </message>
    <message>
        <source>
<byte value="xd"/>Keine Schnittstelle gewählt: bitte unten links im Feld neben der Lampe die Schnittstelle wählen, an der das ISP-Programmiergerät hängt.
<byte value="xd"/></source>
        <translation>
<byte value="xd"/>No port chosen: please choose the port the ISP programmer is connected to, in the field beside the lamp at the bottom left.
<byte value="xd"/></translation>
    </message>
    <message>
        <source>Sicherung vor dem ISP-Schreiben</source>
        <translation>Backup before the ISP write</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>EEPROM-Initialisierung</source>
        <translation>EEPROM re-initialisation</translation>
    </message>
    <message>
        <source>der Bootloader hat das Schreiben des EEPROM nicht bestätigt</source>
        <translation>the bootloader did not acknowledge the EEPROM write</translation>
    </message>
    <message>
        <source>%1: fertig in %2 s</source>
        <translation>%1: done in %2 s</translation>
    </message>
    <message>
        <source>%1: FEHLER nach %2 s</source>
        <translation>%1: ERROR after %2 s</translation>
    </message>
    <message>
        <source>%1: FEHLER nach %2 s: %3</source>
        <translation>%1: ERROR after %2 s: %3</translation>
    </message>
    <message>
        <source>Fortschritt</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>ISP-Flash</source>
        <translation>ISP flash</translation>
    </message>
</context>
<context>
    <name>MonitorCommand</name>
    <message>
        <source>Andere Kanalnamen: die Aufzeichnung geht in %1 weiter.
</source>
        <translation>Other channel names: the recording goes on in %1.
</translation>
    </message>
</context>
<context>
    <name>ParamBackup</name>
    <message>
        <source>%1 ist kein Ordner.</source>
        <translation>%1 is no folder.</translation>
    </message>
    <message>
        <source>Im Ordner %1 fehlt %2; nichts geschrieben.</source>
        <translation>The folder %1 lacks %2; nothing written.</translation>
    </message>
    <message>
        <source>; nichts geschrieben.</source>
        <translation>; nothing written.</translation>
    </message>
    <message>
        <source>Parametersätze aus der Sicherung %1 zurückschreiben?</source>
        <translation>Write the parameter sets of the backup %1 back?</translation>
    </message>
    <message>
        <source>Parametersätze aus der Sicherung vom %1 (Version %2) zurückschreiben?</source>
        <translation>Write the parameter sets of the backup of %1 (version %2) back?</translation>
    </message>
    <message>
        <source>unbekannt</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>Hinweis: Der Name von Satz %1 lässt sich in der Datei nicht Byte für Byte halten (Zeichen %2); er wird anders zurückgeschrieben.</source>
        <translation>Note: the file cannot hold the name of set %1 byte for byte (character %2); it will be written back differently.</translation>
    </message>
</context>
<context>
    <name>ParamCompareDialog</name>
    <message>
        <source>Vergleich Board / Datei: %1 Werte verschieden, %2 gleich</source>
        <translation>Board / file comparison: %1 values different, %2 equal</translation>
    </message>
    <message>
        <source>Seite</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Wert</source>
        <translation>Value</translation>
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
        <source>nur geänderte</source>
        <translation>changed only</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Vergleich</source>
        <translation>Comparison</translation>
    </message>
    <message>
        <source>Alle</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Vergleich Board / Datei: 1 Wert verschieden, %1 gleich</source>
        <translation>Compare board / file: 1 value differs, %1 equal</translation>
    </message>
</context>
<context>
    <name>ParamFile</name>
    <message>
        <source>Verweis ohne Ziel (oder im Kreis)</source>
        <translation>link without a target (or in a loop)</translation>
    </message>
    <message>
        <source>fehlt</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>keine reguläre Datei</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>keine Parameterdatei, %1 fehlt</source>
        <translation>no parameter file, %1 is missing</translation>
    </message>
    <message>
        <source>%1=%2 liegt nicht in %3</source>
        <translation>%1=%2 is not within %3</translation>
    </message>
    <message>
        <source>%1 hat mehr als %2 Zeichen; die ersten %2 werden geschrieben</source>
        <translation>%1 has more than %2 characters; the first %2 are written</translation>
    </message>
    <message>
        <source>%1=%2 ist keine ganze Zahl</source>
        <translation>%1=%2 is not an integer</translation>
    </message>
    <message>
        <source>%1=%2 liegt nicht in %3 (was der Editor anbietet); so geschrieben</source>
        <translation>%1=%2 is not within %3 (what the editor offers); written as it stands</translation>
    </message>
</context>
<context>
    <name>ParameterEditor</name>
    <message>
        <source>Parameterdatei (*.qhp)|*.qhp</source>
        <translation>Parameter file (*.qhp)|*.qhp</translation>
    </message>
    <message>
        <source>Werte: [0..250] oder Poti 1..4: der Wert folgt dann dem Poti am Sender.
Values: [0..250] or Poti 1..4: the value then follows the poti of the transmitter.</source>
        <translation>Values: [0..250] or Poti 1..4: the value then follows the poti of the transmitter.</translation>
    </message>
    <message>
        <source>Werte: [0..250]
Values: [0..250]</source>
        <translation>Values: [0..250]</translation>
    </message>
    <message>
        <source>Quendelhorn Parametereinstellungen</source>
        <translation>Quendelhorn parameter settings</translation>
    </message>
    <message>
        <source>Keine Daten empfangen !

No data received !</source>
        <translation>No data received!</translation>
    </message>
    <message>
        <source>Parameterset:</source>
        <translation>Parameter set:</translation>
    </message>
    <message>
        <source>Parameter aus Datei lesen</source>
        <translation>Read the parameters from a file</translation>
    </message>
    <message>
        <source>Parameter in Datei schreiben</source>
        <translation>Write the parameters to a file</translation>
    </message>
    <message>
        <source>Empfänger / Receiver:</source>
        <translation>Receiver:</translation>
    </message>
    <message>
        <source>Fehler in Wert</source>
        <translation>Error in value</translation>
    </message>
    <message>
        <source>Parametersatz %1 : %2</source>
        <translation>Parameter set %1 : %2</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Der Default-Parametersatz [0] kann nur gelesen und nicht geschrieben werden!</source>
        <translation>The default parameter set [0] can only be read, not written!</translation>
    </message>
    <message>
        <source>Keine Daten von Steer-Board empfangen !

No data received from Steer-Board !</source>
        <translation>No data received from the Steer-Board!</translation>
    </message>
    <message>
        <source>Parameter laden</source>
        <translation>Load parameters</translation>
    </message>
    <message>
        <source>Parameter sichern</source>
        <translation>Save parameters</translation>
    </message>
    <message>
        <source>Parameter aus Controller lesen</source>
        <translation>Read the parameters from the controller</translation>
    </message>
    <message>
        <source>Parameter in Controller schreiben</source>
        <translation>Write the parameters into the controller</translation>
    </message>
    <message>
        <source>geändert, nicht geschrieben</source>
        <translation>changed, not written</translation>
    </message>
    <message>
        <source>1 Wert nicht geschrieben</source>
        <translation>1 value not written</translation>
    </message>
    <message>
        <source>%1 Werte nicht geschrieben</source>
        <translation>%1 values not written</translation>
    </message>
    <message>
        <source>Satz %1: FEHLER, der Default-Parametersatz kann nicht geschrieben werden</source>
        <translation>Set %1: ERROR, the default parameter set cannot be written</translation>
    </message>
    <message>
        <source>Satz %1 „%2“ geschrieben, aber nicht zurückgelesen: keine Antwort vom Steer-Board</source>
        <translation>Set %1 “%2” written, but not read back: no answer from the Steer-Board</translation>
    </message>
    <message>
        <source>Satz %1 lesen: FEHLER, keine Antwort vom Steer-Board</source>
        <translation>Reading set %1: ERROR, no answer from the Steer-Board</translation>
    </message>
    <message>
        <source>Die Datei hält dieselben Werte wie das Board: nichts zu übernehmen.</source>
        <translation>The file holds the same values as the board: nothing to take over.</translation>
    </message>
    <message>
        <source>Satz %1 „%2“ gelesen: OK</source>
        <translation>Set %1 “%2” read: OK</translation>
    </message>
    <message>
        <source>Satz %1 „%2“ geschrieben: OK</source>
        <translation>Set %1 “%2” written: OK</translation>
    </message>
    <message>
        <source>Satz %1 „%2“: FEHLER, zurückgelesen ungleich</source>
        <translation>Set %1 “%2”: ERROR, read back differs</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>%1 geänderte Werte sind nicht geschrieben.

Den Editor trotzdem schließen und die Änderungen verwerfen?</source>
        <translation>%1 changed values are not written.

Close the editor anyway and discard the changes?</translation>
    </message>
</context>
<context>
    <name>ParamsBackupCommands</name>
    <message>
        <source>Mit --sets 1,3 werden nur die genannten Sätze zurückgeschrieben.</source>
        <translation>With --sets 1,3 only the sets named are written back.</translation>
    </message>
</context>
<context>
    <name>PortDiagnosis</name>
    <message>
        <source> (Prozess %1)</source>
        <translation> (process %1)</translation>
    </message>
    <message>
        <source> (%1, Prozess %2)</source>
        <translation> (%1, process %2)</translation>
    </message>
    <message>
        <source>%1: die Schnittstelle benutzt gerade ein anderes Programm%2; erst nach dessen Ende lässt sie sich öffnen.</source>
        <translation>%1: another program%2 is using the port right now; it can be opened only after that program has ended.</translation>
    </message>
</context>
<context>
    <name>PortSelector</name>
    <message>
        <source>simuliert</source>
        <translation>simulated</translation>
    </message>
    <message>
        <source>simuliertes Steer-Board</source>
        <translation>simulated Steer-Board</translation>
    </message>
    <message>
        <source>Port wählen</source>
        <translation>Choose port</translation>
    </message>
    <message>
        <source>Schnittstelle wählen (ttyUSB0, ttyACM0, ...)</source>
        <translation>Choose the port (ttyUSB0, ttyACM0, ...)</translation>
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
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Eine Aufzeichnung der Leitung im Debug-Fenster zeigen; keine Schnittstelle wird geöffnet.</source>
        <translation>Show a recording of the line in the debug window; no port is opened.</translation>
    </message>
</context>
<context>
    <name>ReplayBar</name>
    <message>
        <source>Geschwindigkeit der Wiedergabe</source>
        <translation>Replay speed</translation>
    </message>
    <message>
        <source>Stelle in der Aufzeichnung</source>
        <translation>Position in the recording</translation>
    </message>
    <message>
        <source>Wiedergabe:</source>
        <translation>Replay:</translation>
    </message>
    <message>
        <source>%1 von %2 s</source>
        <translation>%1 of %2 s</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Wiedergabe fortsetzen</source>
        <translation>Resume the replay</translation>
    </message>
    <message>
        <source>Wiedergabe anhalten</source>
        <translation>Pause the replay</translation>
    </message>
    <message>
        <source>so schnell wie möglich</source>
        <translation>as fast as it can</translation>
    </message>
</context>
<context>
    <name>ReplayView</name>
    <message>
        <source>Wiedergabe von %1: Steer-Board %2 an %3, %4</source>
        <translation>Replay of %1: Steer-Board %2 on %3, %4</translation>
    </message>
</context>
<context>
    <name>SafeFile</name>
    <message>
        <source>kein Speicherplatz</source>
        <translation>no space left</translation>
    </message>
    <message>
        <source>Speicherkontingent erschöpft</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>keine Berechtigung</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>Datenträger nur lesbar</source>
        <translation>read-only medium</translation>
    </message>
    <message>
        <source>Ordner nicht vorhanden</source>
        <translation>folder does not exist</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>Datei zu groß</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht geschrieben werden: %2</source>
        <translation>The file %1 cannot be written: %2</translation>
    </message>
</context>
<context>
    <name>ScopeStatisticsPanel</name>
    <message>
        <source>wie am Bildschirm</source>
        <translation>as on screen</translation>
    </message>
    <message>
        <source>Statistik der Kanäle</source>
        <translation>Channel statistics</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Anzahl</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Mittelwert</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Std.-Abw.</source>
        <translation>Std. dev.</translation>
    </message>
    <message>
        <source>Probe Min</source>
        <translation>Sample of min</translation>
    </message>
    <message>
        <source>Probe Max</source>
        <translation>Sample of max</translation>
    </message>
    <message>
        <source>Spalten der Statistik</source>
        <translation>Statistics columns</translation>
    </message>
    <message>
        <source>Alles auswählen</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>X-Achse in Sekunden</source>
        <translation>X axis in seconds</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Die Tabelle als Text in die Zwischenablage</source>
        <translation>Copy the table to the clipboard as text</translation>
    </message>
    <message>
        <source>Ausschnitt (.csv)...</source>
        <translation>Section (.csv)...</translation>
    </message>
    <message>
        <source>Nur den sichtbaren Bereich (oder A bis B) als CSV speichern</source>
        <translation>Save only the visible range (or A to B) as CSV</translation>
    </message>
    <message>
        <source>Bild speichern...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>Bildbreite</source>
        <translation>Picture width</translation>
    </message>
    <message>
        <source>Bildhöhe</source>
        <translation>Picture height</translation>
    </message>
    <message>
        <source>Statistik von A bis B</source>
        <translation>Statistics from A to B</translation>
    </message>
    <message>
        <source>Statistik des sichtbaren Bereichs</source>
        <translation>Statistics of the visible range</translation>
    </message>
    <message>
        <source>B-A: %1 Proben = %2</source>
        <translation>B-A: %1 samples = %2</translation>
    </message>
    <message>
        <source>Marker: Klick oder Taste A / B im Diagramm</source>
        <translation>Markers: click or key A / B in the chart</translation>
    </message>
    <message>
        <source>FEHLER / ERROR</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Keine Werte zum Exportieren.

No data.</source>
        <translation>No data to export.</translation>
    </message>
</context>
<context>
    <name>ScopeTimeAxis</name>
    <message>
        <source>Zeit (s)</source>
        <translation>Time (s)</translation>
    </message>
</context>
<context>
    <name>ScopeView</name>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Keine Werte zum Exportieren.

No data.</source>
        <translation>No data to export.</translation>
    </message>
    <message>
        <source>Nur aktive/sichtbare Daten speichern ?  (Save only active/visible data ?) 

JA (YES) = nur sichtbare  (only visible)
NEIN (NO) = alle Daten (all data)</source>
        <translation>Save only the active/visible data?

YES = only the visible
NO = all data</translation>
    </message>
    <message>
        <source>FEHLER / ERROR</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Aufzeichnung durchblättern</source>
        <translation>Browse the recording</translation>
    </message>
    <message>
        <source>Kanäle der Aufzeichnung</source>
        <translation>Channels of the recording</translation>
    </message>
    <message>
        <source>Bild speichern...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>Diagramm</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>Pfeiltasten: Messlinie, A und B: Marken, Entf: Marken löschen</source>
        <translation>Arrow keys: tracker line, A and B: markers, Delete: clear the markers</translation>
    </message>
</context>
<context>
    <name>SerialLink</name>
    <message>
        <source>Gerät %1 nicht mehr vorhanden - ausgesteckt?</source>
        <translation>Device %1 is gone - unplugged?</translation>
    </message>
    <message>
        <source>FEHLER: Verbindung zu %1 verloren (%2) - Schnittstelle geschlossen.</source>
        <translation>ERROR: Connection to %1 lost (%2) - port closed.</translation>
    </message>
</context>
<context>
    <name>SetTransfer</name>
    <message>
        <source>Sicherung</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Parametersätze vor dem Update sichern?</source>
        <translation>Back up the parameter sets before the update?</translation>
    </message>
    <message>
        <source>Sichere Parametersätze...</source>
        <translation>Backing up the parameter sets...</translation>
    </message>
    <message>
        <source>keine Antwort vom Steer-Board (Parametersatz %1) - weiter ohne Sicherung</source>
        <translation>no answer from the Steer-Board (parameter set %1) - going on without a backup</translation>
    </message>
    <message>
        <source>Ohne Sicherung der Parametersätze weitermachen?</source>
        <translation>Go on without a backup of the parameter sets?</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Parametersatz %1 kam nicht an (keine Antwort vom Steer-Board).</source>
        <translation>Parameter set %1 did not arrive (no answer from the Steer-Board).</translation>
    </message>
    <message>
        <source>Parametersatz %1 kam nicht an (Verbindung verloren).</source>
        <translation>Parameter set %1 did not arrive (connection lost).</translation>
    </message>
    <message>
        <source>Abgebrochen ohne vollständige Sicherung; am Board wurde nichts geändert.</source>
        <translation>Stopped without a complete backup; nothing on the board was changed.</translation>
    </message>
    <message>
        <source>Parametersatz %1 zurückschreiben...</source>
        <translation>Writing parameter set %1 back...</translation>
    </message>
    <message>
        <source>keine Datei</source>
        <translation>no file</translation>
    </message>
    <message>
        <source>Verbindung verloren</source>
        <translation>connection lost</translation>
    </message>
    <message>
        <source>zurückgelesen ungleich</source>
        <translation>read back unequal</translation>
    </message>
    <message>
        <source>keine Antwort vom Steer-Board</source>
        <translation>no answer from the Steer-Board</translation>
    </message>
    <message>
        <source>, nicht geschrieben</source>
        <translation>, not written</translation>
    </message>
    <message>
        <source>, geschrieben, nicht zurückgelesen</source>
        <translation>, written, not read back</translation>
    </message>
    <message>
        <source>FEHLER (%1)</source>
        <translation>ERROR (%1)</translation>
    </message>
    <message>
        <source>%1 von %2 Sätzen zurückgeschrieben</source>
        <translation>%1 of %2 sets written back</translation>
    </message>
    <message>
        <source>; FEHLER: Satz %1</source>
        <translation>; ERROR: set %1</translation>
    </message>
    <message>
        <source>; nicht versucht: Satz %1</source>
        <translation>; not tried: set %1</translation>
    </message>
    <message>
        <source>Werte OK, Name nicht wie gesichert</source>
        <translation>values OK, name not as backed up</translation>
    </message>
    <message>
        <source>; Name nicht wie gesichert: Satz %1</source>
        <translation>; name not as backed up: set %1</translation>
    </message>
    <message>
        <source>Abgebrochen; am Board wurde nichts geändert.</source>
        <translation>Cancelled; nothing was changed on the board.</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>%1 ist keine gewöhnliche Datei (ein Gerät, eine FIFO oder ein Ordner); sie wird als Einstellungsdatei weder gelesen noch ersetzt</source>
        <translation>%1 is not a regular file (a device, a FIFO or a folder); it is neither read nor replaced as the settings file</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>Statuszeile</source>
        <translation>Status line</translation>
    </message>
    <message>
        <source>Keine Schnittstelle gewählt</source>
        <translation>No port chosen</translation>
    </message>
    <message>
        <source>%1: offen</source>
        <translation>%1: open</translation>
    </message>
    <message>
        <source>%1: geschlossen</source>
        <translation>%1: closed</translation>
    </message>
    <message>
        <source>Board %1</source>
        <translation>Board %1</translation>
    </message>
    <message>
        <source>verbunden</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>Keine Verbindung</source>
        <translation>No connection</translation>
    </message>
</context>
<context>
    <name>TerminalWidget</name>
    <message>
        <source>Terminal</source>
        <translation>Terminal</translation>
    </message>
</context>
<context>
    <name>VersionsWindow</name>
    <message>
        <source>Versionen</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>Produkte</source>
        <translation>Products</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Auf das Board schreiben</source>
        <translation>Write to the board</translation>
    </message>
    <message>
        <source>Die eben geladene Firmware über den Bootloader auf das Board schreiben, wie &quot;Update Software (seriell)...&quot; im Hauptfenster</source>
        <translation>Write the firmware just downloaded to the board through its bootloader, as &quot;Update software (serial)...&quot; in the main window does</translation>
    </message>
</context>
<context>
    <name>qh::Avrdude</name>
    <message>
        <source>Anführungszeichen nicht geschlossen</source>
        <translation>quotation mark not closed</translation>
    </message>
    <message>
        <source>Datei: BOOTLOADER für </source>
        <translation>File: BOOTLOADER for </translation>
    </message>
    <message>
        <source>Datei &apos;avrdude.exe&apos; nicht gefunden!</source>
        <translation>File &apos;avrdude.exe&apos; not found!</translation>
    </message>
</context>
<context>
    <name>qh::BootloaderSession</name>
    <message>
        <source>Löschen</source>
        <translation>Erasing</translation>
    </message>
    <message>
        <source>Übertragen</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>Vergleichen</source>
        <translation>Verifying</translation>
    </message>
    <message>
        <source>FEHLER: Schnittstelle </source>
        <translation>ERROR: port </translation>
    </message>
    <message>
        <source>nicht verfügbar.</source>
        <translation>not available.</translation>
    </message>
    <message>
        <source>Verbinde (ggf. Resetten).</source>
        <translation>Connecting (reset the board if needed).</translation>
    </message>
    <message>
        <source>ERROR: Inkomp. Bootloader - ABBRUCH</source>
        <translation>ERROR: Incompatible bootloader - ABORT</translation>
    </message>
    <message>
        <source>Controller: %1 unbekannt - ABBRUCH</source>
        <translation>Controller: %1 unknown - ABORT</translation>
    </message>
    <message>
        <source>Transmit-Buffer: nicht unterstützt - ABBRUCH</source>
        <translation>Transmit buffer: not supported - ABORT</translation>
    </message>
    <message>
        <source>Sende-Buffer: %1 Bytes</source>
        <translation>Send buffer: %1 bytes</translation>
    </message>
    <message>
        <source>Sende-Buffer: %1 Bytes nicht verwendbar (1 bis %2) - ABBRUCH</source>
        <translation>Send buffer: %1 bytes not usable (1 to %2) - ABORT</translation>
    </message>
    <message>
        <source>Programm zu groß: %1 Bytes, Flash des %2: %3 Bytes - ABBRUCH</source>
        <translation>Program too large: %1 bytes, flash of the %2: %3 bytes - ABORT</translation>
    </message>
    <message>
        <source>Übertrage Daten.</source>
        <translation>Transferring data.</translation>
    </message>
    <message>
        <source>Vergleiche Daten</source>
        <translation>Comparing data</translation>
    </message>
    <message>
        <source>EEPROM init. vorbereiten...</source>
        <translation>Preparing the EEPROM initialisation...</translation>
    </message>
    <message>
        <source>Flashprogramm - Update</source>
        <translation>Flash program - update</translation>
    </message>
    <message>
        <source>Die Datei enthält keine Programmdaten - ABBRUCH</source>
        <translation>The file holds no program data - ABORT</translation>
    </message>
    <message>
        <source>Programmgröße: %1 Bytes</source>
        <translation>Program size: %1 bytes</translation>
    </message>
    <message>
        <source>FEHLER</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>Lösche Flash...</source>
        <translation>Erasing flash...</translation>
    </message>
    <message>
        <source>EEPROM neu initalisieren:</source>
        <translation>Re-initialising the EEPROM:</translation>
    </message>
</context>
<context>
    <name>qh::FirmwareFile</name>
    <message>
        <source>Die Schlüssel HcxKey1 und HcxKey2 sind nicht eingestellt. Sie werden als HcxKey1 und HcxKey2 im Abschnitt [Setup] von %1 eingetragen (qhtool: oder in der mit --settings DATEI gewählten Datei; ein Wert mit Komma in Anführungszeichen).<byte value="xd"/>
<byte value="xd"/>
The keys HcxKey1 and HcxKey2 are not configured. Set HcxKey1 and HcxKey2 in section [Setup] of %1 (qhtool: or in the file chosen with --settings FILE; a value holding a comma in double quotes).<byte value="xd"/>
</source>
        <translation>The keys HcxKey1 and HcxKey2 are not configured. Set HcxKey1 and HcxKey2 in section [Setup] of %1 (qhtool: or in the file chosen with --settings FILE; a value holding a comma in double quotes).<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Lese Datei...</source>
        <translation>Reading file...</translation>
    </message>
    <message>
        <source>Fehler bei Dekodierung!</source>
        <translation>Decoding error!</translation>
    </message>
</context>
<context>
    <name>qh::IspFlow</name>
    <message>
        <source>Sichere EEPROM, Flash und Fuses über das ISP-Programmiergerät...</source>
        <translation>Backing up EEPROM, flash and fuses through the ISP programmer...</translation>
    </message>
    <message>
        <source>avrdude endete mit %1</source>
        <translation>avrdude ended with %1</translation>
    </message>
    <message>
        <source>avrdude hat %1 nicht geschrieben</source>
        <translation>avrdude did not write %1</translation>
    </message>
    <message>
        <source>Sicherung</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>EEPROM, Flash und Fuses des Controllers vor dem Schreiben sichern?</source>
        <translation>Back up the controller&apos;s EEPROM, flash and fuses before the write?</translation>
    </message>
    <message>
        <source>Sicherung: %1 </source>
        <translation>Backup: %1 </translation>
    </message>
    <message>
        <source>FEHLER: die Sicherung über ISP ist misslungen (%1).</source>
        <translation>ERROR: the backup through ISP failed (%1).</translation>
    </message>
    <message>
        <source>Die Sicherung von EEPROM, Flash und Fuses ist misslungen: %1

Ohne Sicherung schreiben? Das EEPROM mit den Parametersätzen geht dabei verloren.</source>
        <translation>The backup of EEPROM, flash and fuses failed: %1

Write without a backup? The EEPROM with the parameter sets will be lost.</translation>
    </message>
    <message>
        <source>ABBRUCH: nichts geschrieben.</source>
        <translation>ABORTED: nothing written.</translation>
    </message>
    <message>
        <source>EEPROM</source>
        <translation>EEPROM</translation>
    </message>
    <message>
        <source>Das EEPROM (die Parametersätze) aus der Sicherung %1 zurückschreiben?</source>
        <translation>Write the EEPROM (the parameter sets) back from the backup %1?</translation>
    </message>
    <message>
        <source>Schreibe das EEPROM aus der Sicherung zurück...</source>
        <translation>Writing the EEPROM back from the backup...</translation>
    </message>
    <message>
        <source>ISP gelesen: nichts</source>
        <translation>ISP read: nothing</translation>
    </message>
    <message>
        <source>ISP gelesen: %1 in %2</source>
        <translation>ISP read: %1 into %2</translation>
    </message>
    <message>
        <source>ISP geschrieben: %1 (avrdude: %2)</source>
        <translation>ISP written: %1 (avrdude: %2)</translation>
    </message>
    <message>
        <source>EEPROM zurückgeschrieben: nein (keine Sicherung)</source>
        <translation>EEPROM written back: no (no backup)</translation>
    </message>
    <message>
        <source>EEPROM zurückgeschrieben: nein</source>
        <translation>EEPROM written back: no</translation>
    </message>
    <message>
        <source>EEPROM zurückgeschrieben: %1</source>
        <translation>EEPROM written back: %1</translation>
    </message>
    <message>
        <source>EEPROM zurückgeschrieben: FEHLER</source>
        <translation>EEPROM written back: ERROR</translation>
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
    <name>qh::ParamBackup</name>
    <message>
        <source>Der Ordner %1 kann nicht angelegt werden.</source>
        <translation>The folder %1 cannot be created.</translation>
    </message>
    <message>
        <source>Im Ordner %1 kann nicht geschrieben werden: %2</source>
        <translation>The folder %1 cannot be written to: %2</translation>
    </message>
    <message>
        <source>Der Sicherungsordner %1 kann nicht angelegt werden.</source>
        <translation>The backup folder %1 cannot be created.</translation>
    </message>
    <message>
        <source>Im Ordner %1 liegt keine Datei Set1.qhp .. Set5.qhp.</source>
        <translation>The folder %1 holds no file Set1.qhp .. Set5.qhp.</translation>
    </message>
</context>
<context>
    <name>qh::ParamDiff</name>
    <message>
        <source>%1 gleich, %2 verschieden
</source>
        <translation>%1 equal, %2 different
</translation>
    </message>
</context>
<context>
    <name>qh::ParamFile</name>
    <message>
        <source>Die Datei %1 ist keine Parameterdatei (zu groß).</source>
        <translation>The file %1 is no parameter file (too large).</translation>
    </message>
    <message>
        <source>Die Datei %1 kann nicht gelesen werden: %2</source>
        <translation>The file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>%1..%2 oder %3..%4</source>
        <translation>%1..%2 or %3..%4</translation>
    </message>
</context>
<context>
    <name>qh::ParamRecord</name>
    <message>
        <source>&apos;Höhenfunktion als Schalter&apos; macht nur Sinn, wenn der &apos;Höhenregler&apos; aktivert ist.

Höhenregler aktiveren ?

Alitude control not activated. Activate now?</source>
        <translation>&apos;Altitude function as switch&apos; makes sense only when &apos;Altitude control&apos; is activated.

Altitude control not activated. Activate now?</translation>
    </message>
    <message>
        <source>&apos;Kompass: Ausrichtung fest&apos; macht nur Sinn, wenn der Kompass aktivert ist.

Kompass aktiveren ?

Compass not activated. Activate now ?</source>
        <translation>&apos;Compass: orientation fixed&apos; makes sense only when the compass is activated.

Compass not activated. Activate now?</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Höhenregler / (Altitude control)</source>
        <translation>Altitude control</translation>
    </message>
    <message>
        <source>  ---  Höhenfunktion per Schalter (Switch for setpoint)</source>
        <translation>  ---  Switch for setpoint</translation>
    </message>
    <message>
        <source>Heading Hold (Nick/Roll)</source>
        <translation>Heading Hold (pitch/roll)</translation>
    </message>
    <message>
        <source>Kompass </source>
        <translation>Compass </translation>
    </message>
    <message>
        <source>  --- Kompass: Ausrichtung fest (Orientation fixed)</source>
        <translation>  --- Compass: orientation fixed</translation>
    </message>
    <message>
        <source>Achsenkoplung / Couping </source>
        <translation>Axis coupling </translation>
    </message>
    <message>
        <source>Drehratenbegrenzung / rotationrate limiter</source>
        <translation>Rotation rate limiter</translation>
    </message>
    <message>
        <source>Ausrichtung</source>
        <translation>Orientation</translation>
    </message>
    <message>
        <source>Höhe (Altitude)</source>
        <translation>Altitude</translation>
    </message>
    <message>
        <source>Sonstiges</source>
        <translation>Misc</translation>
    </message>
    <message>
        <source>Min. Gas:</source>
        <translation>Min. throttle:</translation>
    </message>
    <message>
        <source>Luftdruck D-Anteil:</source>
        <translation>Barometric D-term:</translation>
    </message>
    <message>
        <source>SollHöhe:</source>
        <translation>Altitude setpoint:</translation>
    </message>
    <message>
        <source>Höhe P-Anteil:</source>
        <translation>Altitude P-term:</translation>
    </message>
    <message>
        <source>Verstärkung</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Z-ACC Wirkung:</source>
        <translation>Z-ACC effect:</translation>
    </message>
    <message>
        <source>Nick/Roll P-Anteil:</source>
        <translation>Pitch/roll P-term:</translation>
    </message>
    <message>
        <source>Nick/Roll D-Anteil:</source>
        <translation>Pitch/roll D-term:</translation>
    </message>
    <message>
        <source>Gier P-Anteil:</source>
        <translation>Yaw P-term:</translation>
    </message>
    <message>
        <source>Max. Gas:</source>
        <translation>Max. throttle:</translation>
    </message>
    <message>
        <source>ACC / Gyro - Faktor:</source>
        <translation>ACC / gyro factor:</translation>
    </message>
    <message>
        <source>Kompass-Wirkung:</source>
        <translation>Compass effect:</translation>
    </message>
    <message>
        <source>Gyro P-Anteil:</source>
        <translation>Gyro P-term:</translation>
    </message>
    <message>
        <source>Gyro I-Anteil:</source>
        <translation>Gyro I-term:</translation>
    </message>
    <message>
        <source>(Winkelstabilität)</source>
        <translation>(angle stability)</translation>
    </message>
    <message>
        <source>Unterspannung [0.1V]:</source>
        <translation>Undervoltage [0.1V]:</translation>
    </message>
    <message>
        <source>Not-Gas:</source>
        <translation>Emergency throttle:</translation>
    </message>
    <message>
        <source>Not-Gas Zeit [0.1s]:</source>
        <translation>Emergency throttle time [0.1s]:</translation>
    </message>
    <message>
        <source>Ausrichtung:</source>
        <translation>Orientation:</translation>
    </message>
    <message>
        <source>Hauptregler I-Anteil:</source>
        <translation>Main controller I-term:</translation>
    </message>
    <message>
        <source>GAS:</source>
        <translation>THROTTLE:</translation>
    </message>
    <message>
        <source>GIER:</source>
        <translation>YAW:</translation>
    </message>
    <message>
        <source>NICK:</source>
        <translation>PITCH:</translation>
    </message>
</context>
<context>
    <name>qh::PortDiagnosis</name>
    <message>
        <source>%1 gibt es nicht: ist das Gerät eingesteckt? qhtool ports zeigt die gefundenen Schnittstellen.</source>
        <translation>%1 does not exist: is the device plugged in? qhtool ports shows the ports found.</translation>
    </message>
    <message>
        <source>OK: %1 darf %2 öffnen.</source>
        <translation>OK: %1 may open %2.</translation>
    </message>
    <message>
        <source>%1 gehört der Gruppe &apos;%2&apos;, die es nicht lesen und schreiben darf (Modus %3): sudo chmod g+rw %1 (dauerhaft mit einer udev-Regel, MODE=&quot;0660&quot;).</source>
        <translation>%1 belongs to the group &apos;%2&apos;, which may not read and write it (mode %3): sudo chmod g+rw %1 (for good with a udev rule, MODE=&quot;0660&quot;).</translation>
    </message>
    <message>
        <source>%1 gehört der Gruppe &apos;%2&apos;; %3 ist darin, aber erst ab der nächsten Anmeldung: abmelden und neu anmelden (oder für diese Shell: newgrp %2).</source>
        <translation>%1 belongs to the group &apos;%2&apos;; %3 is in it, but only from the next login on: log out and in again (or for this shell: newgrp %2).</translation>
    </message>
    <message>
        <source>%1 gehört der Gruppe &apos;%2&apos;, in der %3 nicht ist: sudo usermod -aG %2 %3, danach abmelden und neu anmelden.</source>
        <translation>%1 belongs to the group &apos;%2&apos;, which %3 is not in: sudo usermod -aG %2 %3, then log out and in again.</translation>
    </message>
    <message>
        <source>OK: ModemManager läuft nicht.</source>
        <translation>OK: ModemManager is not running.</translation>
    </message>
    <message>
        <source>ModemManager läuft: er prüft neue ttyACM-Geräte und stört dabei die Boards. Abhilfe: die Zeile &apos;%1, ENV{ID_MM_DEVICE_IGNORE}=&quot;1&quot;&apos; in /etc/udev/rules.d/99-quendelhorn.rules, dann sudo udevadm control --reload-rules und das Gerät neu einstecken (oder: sudo systemctl disable --now ModemManager).</source>
        <translation>ModemManager is running: it probes new ttyACM devices and disturbs the boards doing so. Remedy: the line &apos;%1, ENV{ID_MM_DEVICE_IGNORE}=&quot;1&quot;&apos; in /etc/udev/rules.d/99-quendelhorn.rules, then sudo udevadm control --reload-rules and plug the device in again (or: sudo systemctl disable --now ModemManager).</translation>
    </message>
    <message>
        <source>Seriennummer %1</source>
        <translation>serial number %1</translation>
    </message>
    <message>
        <source>ModemManager läuft und hält %1 womöglich gerade belegt (qhtool doctor zeigt, wie man ihn fernhält).</source>
        <translation>ModemManager is running and may be holding %1 right now (qhtool doctor shows how to keep it away).</translation>
    </message>
</context>
<context>
    <name>qh::SerialLink</name>
    <message>
        <source>Keine Schnittstelle gewählt.</source>
        <translation>No port chosen.</translation>
    </message>
    <message>
        <source>Es trat ein Fehler beim Schreiben auf dem Comport auf. Schnittstelle deaktivert!</source>
        <translation>An error occurred while writing to the COM port. Port disabled!</translation>
    </message>
</context>
<context>
    <name>qh::UpdateFlow</name>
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
        <source>%1 an %2: %3 - ABBRUCH, nichts geschrieben</source>
        <translation>%1 on %2: %3 - ABORTED, nothing written</translation>
    </message>
    <message>
        <source>die Datei ist für ein %1, hier antwortet ein %2 mit Firmware %3</source>
        <translation>the file is for a %1, a %2 with firmware %3 answers here</translation>
    </message>
    <message>
        <source>die Datei ist für ein %1, der Bootloader läuft auf einem %2 (%3)</source>
        <translation>the file is for a %1, the bootloader runs on a %2 (%3)</translation>
    </message>
    <message>
        <source>%1 Bytes Programm, der Flash des %2 hat %3 Bytes</source>
        <translation>%1 bytes of program, the flash of the %2 holds %3 bytes</translation>
    </message>
    <message>
        <source>Datei: %1 für ein %2, Board an %3</source>
        <translation>File: %1 for a %2, board on %3</translation>
    </message>
</context>
<context>
    <name>qh::Version</name>
    <message>
        <source>Steer-Board %1 ist NICHT kompatibel zum Quendelhorn-Tool ! (PC:%2 != uC:%3)
<byte value="xd"/>SETTINGS deaktiviert !
<byte value="xd"/>Updatefunktionen noch aktiv !</source>
        <translation>Steer-Board %1 is NOT compatible with the Quendelhorn-Tool! (PC:%2 != uC:%3)
<byte value="xd"/>SETTINGS disabled!
<byte value="xd"/>Update functions still active!</translation>
    </message>
</context>
<context>
    <name>qh::channels</name>
    <message>
        <source> keine Displaydaten </source>
        <translation>  no display data   </translation>
    </message>
    <message>
        <source>  Keine Verbindung  </source>
        <translation>   No connection    </translation>
    </message>
    <message>
        <source> Verbinde...        </source>
        <translation> Connecting...      </translation>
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
        <source>Programmgröße: %1 Bytes</source>
        <translation>Program size: %1 bytes</translation>
    </message>
    <message>
        <source>Sicherung: %1</source>
        <translation>Backup: %1</translation>
    </message>
    <message>
        <source>doctor [--port GERÄT|auto] [--json]</source>
        <translation>doctor [--port DEV|auto] [--json]</translation>
    </message>
    <message>
        <source>prüft die seriellen Schnittstellen Schritt für Schritt: welche es gibt, ob dieser Benutzer sie öffnen darf, ob ModemManager sie stört; mit --port auch, ob ein Board antwortet und mit welcher Firmware; --json gibt die Prüfungen als ein JSON-Dokument aus</source>
        <translation>check the serial ports step by step: which there are, whether this user may open them, whether ModemManager disturbs them; with --port also whether a board answers and with which firmware; --json prints the checks as one JSON document</translation>
    </message>
    <message>
        <source>hex DATEI [-o ABBILD.bin]</source>
        <translation>hex FILE [-o IMAGE.bin]</translation>
    </message>
    <message>
        <source>liest eine Firmware-Datei *.hex oder *.hcx so wie das Update und zeigt ihre Programmgröße; -o schreibt das Abbild von Adresse 0 bis zur Programmgröße (Schlüssel: HcxKey1, HcxKey2 in [Setup])</source>
        <translation>read a *.hex or *.hcx firmware file as the update does and show its program size; -o writes the image from address 0 up to the program size (keys: HcxKey1, HcxKey2 of [Setup])</translation>
    </message>
    <message>
        <source>hcx-encode EIN.hex AUS.hcx</source>
        <translation>hcx-encode IN.hex OUT.hcx</translation>
    </message>
    <message>
        <source>verschlüsselt eine HEX-Datei in eine *.hcx-Datei mit den Schlüsseln HcxKey1, HcxKey2 in [Setup]</source>
        <translation>encipher a HEX file into a *.hcx file with the keys HcxKey1, HcxKey2 of [Setup]</translation>
    </message>
    <message>
        <source>hcx-decode EIN.hcx AUS.hex</source>
        <translation>hcx-decode IN.hcx OUT.hex</translation>
    </message>
    <message>
        <source>entschlüsselt eine *.hcx-Datei in ihren HEX-Text mit den Schlüsseln HcxKey1, HcxKey2 in [Setup]</source>
        <translation>decipher a *.hcx file into its HEX text with the keys HcxKey1, HcxKey2 of [Setup]</translation>
    </message>
    <message>
        <source>Aufruf: qhtool %1</source>
        <translation>usage: qhtool %1</translation>
    </message>
    <message>
        <source>qhtool - das Quendelhorn-Tool auf der Kommandozeile</source>
        <translation>qhtool - the Quendelhorn-Tool on the command line</translation>
    </message>
    <message>
        <source>[--settings DATEI] BEFEHL [OPTIONEN]</source>
        <translation>[--settings FILE] COMMAND [OPTIONS]</translation>
    </message>
    <message>
        <source>  --settings DATEI  die Einstellungen in dieser INI-Datei statt in denen des Benutzers halten</source>
        <translation>  --settings FILE   keep the settings in this INI file instead of the user&apos;s settings</translation>
    </message>
    <message>
        <source>Befehle:</source>
        <translation>commands:</translation>
    </message>
    <message>
        <source>Rückgabewerte: 0 Erfolg, 1 der Vorgang ist misslungen, 2 falscher Aufruf</source>
        <translation>exit codes: 0 success, 1 the operation failed, 2 usage error</translation>
    </message>
    <message>
        <source>fragt ein Steer-Board ab wie das Debug-Fenster und gibt seine 32 Kanäle mit ihren Namen aus; endet nach S Sekunden oder mit Strg-C; --csv zeichnet jeden Datenrahmen im CSV-Format des Scopes auf; --record hält jedes Byte der Leitung mit seiner Zeit fest; --replay gibt eine Aufzeichnung so aus, wie der Live-Lauf sie ausgab, in ihrem Tempo mal X (0: so schnell wie möglich), und sendet nichts; --reconnect wartet auf ein verschwundenes Board und fragt es wieder ab; --json gibt je Zeile ein JSON-Objekt aus</source>
        <translation>poll a Steer-Board as the debug window does and print its 32 channels with their names; ends after S seconds or on Ctrl-C; --csv records every data frame in the scope&apos;s CSV format; --record keeps every byte of the line with its time; --replay prints a recording as the live run printed it, at its pace times X (0: as fast as possible), sending nothing; --reconnect waits for a board that vanished and polls it again; --json prints one JSON object per row</translation>
    </message>
    <message>
        <source>params read SATZ --port GERÄT [-o DATEI.qhp] [--json] | params write SATZ DATEI.qhp --port GERÄT [--yes|--no] | params show DATEI.qhp | params backup --port GERÄT [-o ORDNER] [--report DATEI.json] | params restore ORDNER --port GERÄT [--yes|--no] [--sets 1,3] [--report DATEI.json] | params diff SATZ DATEI.qhp --port GERÄT | params diff A.qhp B.qhp | params diff ORDNER_A ORDNER_B [--exit-code] [--json]   (alle auch mit --address N)</source>
        <translation>params read SET --port DEV [-o FILE.qhp] [--json] | params write SET FILE.qhp --port DEV [--yes|--no] | params show FILE.qhp | params backup --port DEV [-o DIR] [--report FILE.json] | params restore DIR --port DEV [--yes|--no] [--sets 1,3] [--report FILE.json] | params diff SET FILE.qhp --port DEV | params diff A.qhp B.qhp | params diff DIR_A DIR_B [--exit-code] [--json]   (each also takes --address N)</translation>
    </message>
    <message>
        <source>liest einen Parametersatz (1..5) aus dem Steer-Board und zeigt ihn oder speichert ihn in eine Parameterdatei; schreibt eine Parameterdatei in einen Satz; zeigt eine Parameterdatei; sichert alle fünf Sätze in einen neuen Ordner; schreibt eine Sicherung zurück und liest jeden Satz zum Vergleich zurück (Sicherung und Rückspielen auf mehreren Boards zugleich mit mehrmals --port oder mit --port all); listet die Werte, die sich unterscheiden (read und diff geben mit --json ein JSON-Dokument aus). Das Board wird unter der im Debug-Fenster gespeicherten Geräteadresse angesprochen, außer --address N (0..26) nennt eine andere</source>
        <translation>read a parameter set (1..5) from the Steer-Board and show it or save it to a parameter file; write a parameter file into a set; show a parameter file; back up all five sets into a new folder; write a backup back, each set read back and compared (backup and restore on several boards at once with --port more than once or --port all); list the values that differ (read and diff print one JSON document with --json). The board is reached at the debug window&apos;s stored device address unless --address N (0..26) names another</translation>
    </message>
    <message>
        <source>ports [--json]</source>
        <translation>ports [--json]</translation>
    </message>
    <message>
        <source>listet die seriellen Schnittstellen des Computers mit ihren Beschreibungen; --json gibt sie als ein JSON-Dokument aus</source>
        <translation>list the computer&apos;s serial ports with their descriptions; --json prints them as one JSON document</translation>
    </message>
    <message>
        <source>eeprom-reinit --port GERÄT [--port GERÄT ...|--port all] [--yes|--no] [--no-backup] [--report DATEI.json]</source>
        <translation>eeprom-reinit --port DEV [--port DEV ...|--port all] [--yes|--no] [--no-backup] [--report FILE.json]</translation>
    </message>
    <message>
        <source>initialisiert das EEPROM des Boards über seinen Bootloader neu, sodass seine Firmware auf die Standardparameter zurückfällt; fragt vorher, außer mit --yes; sichert vorher die fünf Parametersätze, außer mit --no-backup; mehrere Boards zugleich wie bei update</source>
        <translation>re-initialise the board&apos;s EEPROM through its bootloader, so that its firmware falls back to default parameters; asks first unless --yes; backs the five parameter sets up first unless --no-backup; several boards at once as for update</translation>
    </message>
    <message>
        <source>versions [--server SERVER] [--downloads ORDNER] [--download TITEL [--yes|--no]] [--user NAME] [--password-stdin] [--json]</source>
        <translation>versions [--server SERVER] [--downloads DIR] [--download TITLE [--yes|--no]] [--user NAME] [--password-stdin] [--json]</translation>
    </message>
    <message>
        <source>holt die veröffentlichte Versionsliste und gibt ihre Reiter, Zeilen und Details aus; mit --download holt es den Eintrag mit dem Titel TITEL (und, wenn gefragt und bejaht, das Werkzeug, das er voraussetzt) in den Ordner Downloads; --user / --password-stdin bewahren die Zugangsdaten des Servers (das Passwort im Schlüsselbund des Systems); --json gibt die Liste als ein JSON-Dokument aus</source>
        <translation>fetch the published version list and print its tabs, rows and details; with --download fetch the entry titled TITLE (and, when asked and answered, the tool it requires) into the Downloads folder; --user / --password-stdin keep the server credentials (the password in the system&apos;s secret store); --json prints the list as one JSON document</translation>
    </message>
    <message>
        <source>monitor --port GERÄT [--duration S] [--csv DATEI] [--record DATEI] [--reconnect] [--json]
       qhtool monitor --replay DATEI [--speed X] [--duration S] [--csv DATEI] [--json]</source>
        <translation>monitor --port DEV [--duration S] [--csv FILE] [--record FILE] [--reconnect] [--json]
       qhtool monitor --replay FILE [--speed X] [--duration S] [--csv FILE] [--json]</translation>
    </message>
    <message>
        <source>; nichts geschrieben.</source>
        <translation>; nothing written.</translation>
    </message>
    <message>
        <source>Hinweis: %1</source>
        <translation>Note: %1</translation>
    </message>
    <message>
        <source>--settings braucht eine Datei</source>
        <translation>--settings needs a file</translation>
    </message>
    <message>
        <source>[J/n]</source>
        <translation>[Y/n]</translation>
    </message>
    <message>
        <source>isp DATEI --port GERÄT [--programmer P] [--no-backup] [--restore-eeprom yes|no|ask]</source>
        <translation>isp FILE --port DEV [--programmer P] [--no-backup] [--restore-eeprom yes|no|ask]</translation>
    </message>
    <message>
        <source>schreibt eine HEX-Datei (meist einen Bootloader) mit avrdude über ein ISP-Programmiergerät an GERÄT, mit denselben Argumenten wie das Hauptfenster (avrdude_programmer.txt; --programmer wählt das Gerät); liest vorher EEPROM, Flash und Fuses in einen Sicherungsordner (Einstellung BackupBeforeIsp), außer mit --no-backup, und schreibt danach das EEPROM zurück (--restore-eeprom, sonst gefragt); Rückgabewert 0 nur, wenn avrdude und die Sicherung gelangen</source>
        <translation>write a HEX file (usually a bootloader) with avrdude through an ISP programmer on DEV, with the same arguments as the main window (avrdude_programmer.txt; --programmer chooses the programmer); reads EEPROM, flash and fuses into a backup folder first (setting BackupBeforeIsp) unless --no-backup, and writes the EEPROM back afterwards (--restore-eeprom, else asked); exit 0 only when avrdude and the backup succeeded</translation>
    </message>
    <message>
        <source>Firmware &quot;%1&quot;: %2
</source>
        <translation>Firmware &quot;%1&quot;: %2
</translation>
    </message>
    <message>
        <source>update DATEI|--version TITEL [--server SERVER] [--downloads ORDNER] --port GERÄT [--port GERÄT ...|--port all] [--no-verify] [--no-backup] [--report DATEI.json]</source>
        <translation>update FILE|--version TITLE [--server SERVER] [--downloads DIR] --port DEV [--port DEV ...|--port all] [--no-verify] [--no-backup] [--report FILE.json]</translation>
    </message>
    <message>
        <source>aktualisiert die Firmware des Boards aus einer Datei *.hex oder *.hcx über seinen seriellen Bootloader (löschen, schreiben, zurücklesen und vergleichen, außer mit --no-verify); Rückgabewert 0 nur, wenn jeder Schritt gelang; die fünf Parametersätze werden vorher gesichert (Einstellung BackupBeforeUpdate), außer mit --no-backup. Mehrere --port (oder --port all: jeder USB-Seriell-Adapter) aktualisieren die Boards zugleich, jedes wie allein, und enden mit einer Tabelle; --report schreibt sie als JSON. Mit --version holt es den Eintrag TITEL der Versionsliste wie versions --download (in ORDNER, sonst in den Ordner Downloads) und schreibt ihn, wenn er eine Firmware des Reiters SteerBoard oder Motorix ist und das Board sich als dieses meldet</source>
        <translation>update the board&apos;s firmware from a *.hex or *.hcx file through its serial bootloader (erase, write, read back and compare unless --no-verify); exit 0 only when every step succeeded; the five parameter sets are backed up first (setting BackupBeforeUpdate) unless --no-backup. Several --port (or --port all: every USB serial adapter) update the boards at once, each as alone, and end with a table; --report writes it as JSON. With --version it fetches the entry TITLE of the version list as versions --download does (into DIR, else into the Downloads folder) and writes it when it is a firmware of the SteerBoard or Motorix tab and the board says it is one</translation>
    </message>
    <message>
        <source>simulate [--baud N] [--no-throttle] [--bootloader] [--silent] [--chatter] [--link PFAD] [--model m644|m32|m8|str91x] [--old-bootloader] [--device-code N] [--no-block-support] [--no-flash-timing] [--flash-file DATEI] [--eeprom-file DATEI]</source>
        <translation>simulate [--baud N] [--no-throttle] [--bootloader] [--silent] [--chatter] [--link PATH] [--model m644|m32|m8|str91x] [--old-bootloader] [--device-code N] [--no-block-support] [--no-flash-timing] [--flash-file FILE] [--eeprom-file FILE]</translation>
    </message>
    <message>
        <source>betreibt ein simuliertes Steer-Board an einem Pseudo-Terminal; gibt seinen Gerätepfad aus und läuft, bis es unterbrochen wird (SIGUSR1 lässt es verstummen oder wieder sprechen); es antwortet nur auf Anfragen, mit --chatter sendet es auch von sich aus (Laufzustand, Empfängerkanäle); die Bootloader-Optionen wählen seinen Controller und sein Verhalten, die Dateien bewahren sein Flash und EEPROM von Lauf zu Lauf</source>
        <translation>run a simulated Steer-Board on a pseudo-terminal; prints its device path and runs until interrupted (SIGUSR1 makes it fall silent or speak again); it answers only what it is asked, with --chatter it also sends of its own accord (run state, receiver channels); the bootloader options choose its controller and behaviour, the files keep its flash and EEPROM between runs</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>%1 Datensätze, %2 Werte übersprungen.
</source>
        <translation>%1 records, %2 values skipped.
</translation>
    </message>
    <message>
        <source>Bild in %1 geschrieben.
</source>
        <translation>Picture written to %1.
</translation>
    </message>
    <message>
        <source>csv stats DATEI.csv|--replay DATEI.qhl [--channels LISTE] [--from N] [--to M] [--json]
       qhtool csv plot DATEI.csv|--replay DATEI.qhl -o BILD.png|.svg|.pdf [--channels LISTE] [--from N] [--to M] [--size BxH] [--seconds INTERVALL_MS]</source>
        <translation>csv stats FILE.csv|--replay FILE.qhl [--channels LIST] [--from N] [--to M] [--json]
       qhtool csv plot FILE.csv|--replay FILE.qhl -o OUT.png|.svg|.pdf [--channels LIST] [--from N] [--to M] [--size WxH] [--seconds INTERVAL_MS]</translation>
    </message>
    <message>
        <source>liest eine CSV-Datei des Scopes oder des Monitors (oder eine Aufzeichnung über ihre Wiedergabe, ohne etwas zu senden); stats gibt je Kanal Anzahl, Mittelwert, Standardabweichung, Minimum, Quartile und Maximum aus, plot zeichnet das Diagramm des Scopes ohne Bildschirm in eine Bilddatei; --channels wählt Kanäle nach Namen oder Nummer (ab 0), --from und --to Zeilen nach ihrem Index, --seconds beschriftet die X-Achse in Sekunden</source>
        <translation>reads a CSV file of the scope or the monitor (or a recording through its replay, sending nothing); stats prints per channel the count, mean, standard deviation, minimum, quartiles and maximum, plot draws the scope&apos;s chart into a picture file without a display; --channels chooses channels by name or number (from 0), --from and --to rows by their index, --seconds labels the X axis in seconds</translation>
    </message>
</context>
</TS>
