<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Math</name>
    <message>
        <source>Math services: Add, Subtract, Multiply, Divide, Power, Sqrt</source>
        <translation>Rechendienste: Add, Subtract, Multiply, Divide, Power, Sqrt</translation>
    </message>
    <message>
        <source>Math services</source>
        <translation>Rechendienste</translation>
    </message>
</context>
</TS>
