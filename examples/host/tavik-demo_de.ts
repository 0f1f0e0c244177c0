<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Host</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Module List...</source>
        <translation>&amp;Modulliste...</translation>
    </message>
    <message>
        <source>Adds, removes and orders the plug-in packages</source>
        <translation>Fügt Plug-in-Pakete hinzu, entfernt und ordnet sie</translation>
    </message>
    <message>
        <source>&amp;Save configuration</source>
        <translation>Konfiguration &amp;speichern</translation>
    </message>
    <message>
        <source>Writes the groups and packages to the configuration file</source>
        <translation>Schreibt die Gruppen und Pakete in die Konfigurationsdatei</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Saves the configuration, unloads the packages and ends the demo</source>
        <translation>Speichert die Konfiguration, entlädt die Pakete und beendet die Demo</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About Tavik demo...</source>
        <translation>Ü&amp;ber die Tavik-Demo...</translation>
    </message>
    <message>
        <source>The demo&apos;s version and the packages it has loaded</source>
        <translation>Die Version der Demo und die Pakete, die sie geladen hat</translation>
    </message>
    <message>
        <source>Plug-ins</source>
        <translation>Plug-ins</translation>
    </message>
    <message>
        <source>The loaded packages, their clients and services</source>
        <translation>Die geladenen Pakete, ihre Clients und Dienste</translation>
    </message>
    <message>
        <source>Tavik demo</source>
        <translation>Tavik-Demo</translation>
    </message>
    <message>
        <source>Package</source>
        <translation>Paket</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>%1, no configuration file</source>
        <translation>%1, keine Konfigurationsdatei</translation>
    </message>
    <message>
        <source>%1, configuration %2</source>
        <translation>%1, Konfiguration %2</translation>
    </message>
    <message>
        <source>Server %1</source>
        <translation>Server %1</translation>
    </message>
    <message>
        <source>Client %1</source>
        <translation>Client %1</translation>
    </message>
    <message>
        <source>Services: %1; 1 app object</source>
        <translation>Dienste: %1; 1 App-Objekt</translation>
    </message>
    <message>
        <source>Services: %1; %2 app objects</source>
        <translation>Dienste: %1; %2 App-Objekte</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>%1 (loads on first use)</source>
        <translation>%1 (wird bei der ersten Verwendung geladen)</translation>
    </message>
    <message>
        <source>%1, %2 on first use</source>
        <translation>%1, %2 bei der ersten Verwendung</translation>
    </message>
    <message>
        <source>1 package loaded</source>
        <translation>1 Paket geladen</translation>
    </message>
    <message>
        <source>%1 packages loaded</source>
        <translation>%1 Pakete geladen</translation>
    </message>
    <message>
        <source>Configuration saved to %1</source>
        <translation>Konfiguration gespeichert in %1</translation>
    </message>
    <message>
        <source>Loaded packages:</source>
        <translation>Geladene Pakete:</translation>
    </message>
    <message>
        <source>Loaded packages: none</source>
        <translation>Geladene Pakete: keine</translation>
    </message>
</context>
</TS>
