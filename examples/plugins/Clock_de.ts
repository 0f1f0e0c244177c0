<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Clock</name>
    <message>
        <source>Clock: a docked view that keeps its caption and glyph up to date</source>
        <translation>Uhr: eine angedockte Ansicht, die Titel und Symbol aktuell hält</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>Uhr</translation>
    </message>
    <message>
        <source>The time, in a dock</source>
        <translation>Die Uhrzeit, angedockt</translation>
    </message>
    <message>
        <source>&amp;Clock</source>
        <translation>&amp;Uhr</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stops and restarts the clock</source>
        <translation>Hält die Uhr an und startet sie wieder</translation>
    </message>
    <message>
        <source>Show &amp;seconds</source>
        <translation>&amp;Sekunden zeigen</translation>
    </message>
    <message>
        <source>Shows the seconds hand and the seconds in the caption</source>
        <translation>Zeigt den Sekundenzeiger und die Sekunden im Titel</translation>
    </message>
</context>
</TS>
