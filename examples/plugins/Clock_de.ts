<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Clock</name>
    <message>
        <source>Clock: a docked view whose glyph shows the time</source>
        <translation>Uhr: eine angedockte Ansicht, deren Symbol die Uhrzeit zeigt</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>Uhr</translation>
    </message>
    <message>
        <source>Shows or hides the clock beside the window</source>
        <translation>Zeigt oder verbirgt die Uhr neben dem Fenster</translation>
    </message>
    <message>
        <source>Clock &amp;controls</source>
        <translation>Uhr&amp;steuerung</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stops the clock, or starts it again at the present time</source>
        <translation>Hält die Uhr an oder startet sie wieder mit der aktuellen Uhrzeit</translation>
    </message>
    <message>
        <source>Show &amp;seconds</source>
        <translation>&amp;Sekunden zeigen</translation>
    </message>
    <message>
        <source>Shows the seconds hand, and the seconds under the face</source>
        <translation>Zeigt den Sekundenzeiger und die Sekunden unter dem Zifferblatt</translation>
    </message>
    <message>
        <source>Clock (paused)</source>
        <translation>Uhr (angehalten)</translation>
    </message>
    <message>
        <source>%1 (paused)</source>
        <translation>%1 (angehalten)</translation>
    </message>
</context>
</TS>
