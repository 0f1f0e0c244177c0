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
        <source>Calculator</source>
        <translation>Rechner</translation>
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
        <source>Adds two numbers</source>
        <translation>Addiert zwei Zahlen</translation>
    </message>
    <message>
        <source>&amp;Multiply...</source>
        <translation>&amp;Multiplizieren...</translation>
    </message>
    <message>
        <source>Multiplies two numbers</source>
        <translation>Multipliziert zwei Zahlen</translation>
    </message>
    <message>
        <source>&amp;Divide...</source>
        <translation>&amp;Dividieren...</translation>
    </message>
    <message>
        <source>Divides one number by another</source>
        <translation>Teilt eine Zahl durch eine andere</translation>
    </message>
    <message>
        <source>Square &amp;root...</source>
        <translation>&amp;Quadratwurzel...</translation>
    </message>
    <message>
        <source>Takes the square root of a number</source>
        <translation>Zieht die Quadratwurzel einer Zahl</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Addieren</translation>
    </message>
    <message>
        <source>Multiply</source>
        <translation>Multiplizieren</translation>
    </message>
    <message>
        <source>Divide</source>
        <translation>Dividieren</translation>
    </message>
    <message>
        <source>Square root</source>
        <translation>Quadratwurzel</translation>
    </message>
    <message>
        <source>A number:</source>
        <translation>Eine Zahl:</translation>
    </message>
    <message>
        <source>Two numbers, separated by a blank:</source>
        <translation>Zwei Zahlen, durch ein Leerzeichen getrennt:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not one number for %2.</source>
        <translation>„%1“ ist keine einzelne Zahl für %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not two numbers for %2.</source>
        <translation>„%1“ sind nicht zwei Zahlen für %2.</translation>
    </message>
    <message>
        <source>No loaded package answers %1.</source>
        <translation>Kein geladenes Paket beantwortet %1.</translation>
    </message>
    <message>
        <source>Load the Math package in the Module List.</source>
        <translation>Laden Sie das Paket Math in der Modulliste.</translation>
    </message>
</context>
</TS>
