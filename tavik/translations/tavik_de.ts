<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TAppObjectUi</name>
    <message>
        <source>An app object&apos;s handler raised an unknown error</source>
        <translation>Ein Handler eines App-Objekts hat einen Fehler unbekannter Art ausgelöst</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
</context>
<context>
    <name>TDynBPLForm</name>
    <message>
        <source>Module List</source>
        <translation>Modulliste</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>&lt;- Move left</source>
        <translation>&lt;- Nach links</translation>
    </message>
    <message>
        <source>Move right -&gt;</source>
        <translation>Nach rechts -&gt;</translation>
    </message>
    <message>
        <source>Do you really want to delete this group<byte value="xd"/>
and all of it&apos;s modules ?</source>
        <translation>Wollen Sie diese Gruppe<byte value="xd"/>
und alle ihre Module wirklich löschen?</translation>
    </message>
    <message>
        <source>%1 (required by %2)</source>
        <translation>%1 (benötigt von %2)</translation>
    </message>
    <message>
        <source>%1 is needed by %2.<byte value="xd"/>
Remove them as well?</source>
        <translation>%1 wird von %2 benötigt.<byte value="xd"/>
Diese ebenfalls entfernen?</translation>
    </message>
    <message>
        <source>%1 (not loaded: %2)</source>
        <translation>%1 (nicht geladen: %2)</translation>
    </message>
    <message>
        <source>%1 is not loaded: %2</source>
        <translation>%1 ist nicht geladen: %2</translation>
    </message>
    <message>
        <source>%1 is not loaded:
%2</source>
        <translation>%1 ist nicht geladen:
%2</translation>
    </message>
    <message>
        <source>Package Library</source>
        <translation>Paketbibliothek</translation>
    </message>
    <message>
        <source>The command failed with an error of unknown type</source>
        <translation>Der Befehl ist mit einem Fehler unbekannter Art gescheitert</translation>
    </message>
    <message>
        <source>Add Group</source>
        <translation>Gruppe hinzufügen</translation>
    </message>
    <message>
        <source>New Group:</source>
        <translation>Neue Gruppe:</translation>
    </message>
    <message>
        <source>Rename Group</source>
        <translation>Gruppe umbenennen</translation>
    </message>
</context>
<context>
    <name>TQtDialogBackend</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
</TS>
