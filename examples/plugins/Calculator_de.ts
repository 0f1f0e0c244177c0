<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Calculator</name>
    <message>
        <source>Calculator: commands that call the Math services</source>
        <translation>Rechner: Befehle, die die Math-Dienste aufrufen</translation>
    </message>
    <message>
        <source>&amp;Math</source>
        <translation>&amp;Rechnen</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Addieren...</translation>
    </message>
    <message>
        <source>Calls the service Math.Add</source>
        <translation>Ruft den Dienst Math.Add auf</translation>
    </message>
    <message>
        <source>&amp;Multiply...</source>
        <translation>&amp;Multiplizieren...</translation>
    </message>
    <message>
        <source>Calls the service Math.Multiply</source>
        <translation>Ruft den Dienst Math.Multiply auf</translation>
    </message>
    <message>
        <source>&amp;Divide...</source>
        <translation>&amp;Dividieren...</translation>
    </message>
    <message>
        <source>Calls the service Math.Divide</source>
        <translation>Ruft den Dienst Math.Divide auf</translation>
    </message>
    <message>
        <source>Square &amp;root...</source>
        <translation>&amp;Quadratwurzel...</translation>
    </message>
    <message>
        <source>Calls the service Math.Sqrt</source>
        <translation>Ruft den Dienst Math.Sqrt auf</translation>
    </message>
</context>
</TS>
