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
        <source>%1 is needed by %2.<byte value="xd"/>
Remove them as well?</source>
        <translation>%1 wird von %2 benötigt.<byte value="xd"/>
Diese ebenfalls entfernen?</translation>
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
    <message>
        <source>Loaded from %1</source>
        <translation>Geladen aus %1</translation>
    </message>
    <message>
        <source>Loaded because %1 requires it</source>
        <translation>Geladen, weil %1 es benötigt</translation>
    </message>
    <message>
        <source>%1 is switched off</source>
        <translation>%1 ist ausgeschaltet</translation>
    </message>
    <message>
        <source>Remove unloads it, Up and Down change the load order</source>
        <translation>Entfernen entlädt es, Auf und Ab ändern die Ladereihenfolge</translation>
    </message>
    <message>
        <source>Remove drops the entry, Up and Down move it in its group</source>
        <translation>Entfernen streicht den Eintrag, Auf und Ab verschieben ihn in seiner Gruppe</translation>
    </message>
    <message>
        <source>Takes the selected entry out of the configuration</source>
        <translation>Nimmt den gewählten Eintrag aus der Konfiguration</translation>
    </message>
    <message>
        <source>Moves the selected entry up among the group&apos;s entries</source>
        <translation>Verschiebt den gewählten Eintrag in seiner Gruppe nach oben</translation>
    </message>
    <message>
        <source>Moves the selected entry down among the group&apos;s entries</source>
        <translation>Verschiebt den gewählten Eintrag in seiner Gruppe nach unten</translation>
    </message>
    <message>
        <source>Unloads the selected package and takes it out of the configuration</source>
        <translation>Entlädt das gewählte Paket und nimmt es aus der Konfiguration</translation>
    </message>
    <message>
        <source>Moves the selected package up: it loads earlier</source>
        <translation>Verschiebt das gewählte Paket nach oben: es wird früher geladen</translation>
    </message>
    <message>
        <source>Moves the selected package down: it loads later</source>
        <translation>Verschiebt das gewählte Paket nach unten: es wird später geladen</translation>
    </message>
    <message>
        <source>No package is selected.</source>
        <translation>Kein Paket ist gewählt.</translation>
    </message>
    <message>
        <source>Switch off the packages that need it as well?</source>
        <translation>Die Pakete, die es benötigen, ebenfalls ausschalten?</translation>
    </message>
    <message>
        <source>Adds a group at the end</source>
        <translation>Fügt am Ende eine Gruppe hinzu</translation>
    </message>
    <message>
        <source>Deletes the current group: there is none</source>
        <translation>Löscht die aktuelle Gruppe: es gibt keine</translation>
    </message>
    <message>
        <source>Renames the current group: there is none</source>
        <translation>Benennt die aktuelle Gruppe um: es gibt keine</translation>
    </message>
    <message>
        <source>Moves the current group to the left</source>
        <translation>Verschiebt die aktuelle Gruppe nach links</translation>
    </message>
    <message>
        <source>Moves the current group to the right</source>
        <translation>Verschiebt die aktuelle Gruppe nach rechts</translation>
    </message>
    <message>
        <source>Deletes the group &quot;%1&quot; and unloads its packages</source>
        <translation>Löscht die Gruppe „%1“ und entlädt ihre Pakete</translation>
    </message>
    <message>
        <source>Renames the group &quot;%1&quot;</source>
        <translation>Benennt die Gruppe „%1“ um</translation>
    </message>
    <message>
        <source>Moves the group &quot;%1&quot; one place to the left</source>
        <translation>Verschiebt die Gruppe „%1“ um eine Stelle nach links</translation>
    </message>
    <message>
        <source>Moves the group &quot;%1&quot; one place to the right</source>
        <translation>Verschiebt die Gruppe „%1“ um eine Stelle nach rechts</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Shows or hides the details of the selected package</source>
        <translation>Zeigt oder verbirgt die Details des gewählten Pakets</translation>
    </message>
    <message>
        <source>loaded</source>
        <translation>geladen</translation>
    </message>
    <message>
        <source>not loaded</source>
        <translation>nicht geladen</translation>
    </message>
    <message>
        <source>switched off</source>
        <translation>ausgeschaltet</translation>
    </message>
    <message>
        <source>skipped after a crash</source>
        <translation>nach Absturz übersprungen</translation>
    </message>
    <message>
        <source>loads on first use</source>
        <translation>lädt bei erster Nutzung</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Vendor</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Requires</source>
        <translation>Benötigt</translation>
    </message>
    <message>
        <source>Required by</source>
        <translation>Benötigt von</translation>
    </message>
    <message>
        <source>Loaded for</source>
        <translation>Geladen für</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>Start-up</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>%1 ms (reading %2, opening %3, initialising %4, the host %5)</source>
        <translation>%1 ms (Lesen %2, Öffnen %3, Initialisieren %4, das Programm %5)</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>%1 loads on first use</source>
        <translation>%1 lädt bei erster Nutzung</translation>
    </message>
    <message>
        <source>Load at start</source>
        <translation>Beim Start laden</translation>
    </message>
    <message>
        <source>Loads %1 at every start instead of on its first use</source>
        <translation>Lädt %1 bei jedem Start statt bei seiner ersten Nutzung</translation>
    </message>
    <message>
        <source>Load on first use</source>
        <translation>Bei erster Nutzung laden</translation>
    </message>
    <message>
        <source>Loads %1 only when one of its commands or services is first used</source>
        <translation>Lädt %1 erst, wenn einer seiner Befehle oder Dienste zum ersten Mal genutzt wird</translation>
    </message>
    <message>
        <source>%1 loads at start from the next start on</source>
        <translation>%1 lädt ab dem nächsten Start beim Start</translation>
    </message>
    <message>
        <source>%1 loads on first use from the next start on</source>
        <translation>%1 lädt ab dem nächsten Start bei erster Nutzung</translation>
    </message>
    <message>
        <source>Declared clients</source>
        <translation>Erklärte Clients</translation>
    </message>
    <message>
        <source>Declared services</source>
        <translation>Erklärte Dienste</translation>
    </message>
    <message>
        <source>Declared app objects</source>
        <translation>Erklärte App-Objekte</translation>
    </message>
</context>
<context>
    <name>TLoadFailureWindow</name>
    <message>
        <source>%1 (group %2)</source>
        <translation>%1 (Gruppe %2)</translation>
    </message>
    <message>
        <source>The start-up guard did not watch this start:</source>
        <translation>Der Startschutz hat diesen Start nicht überwacht:</translation>
    </message>
    <message>
        <source>One package of the configuration was not loaded.</source>
        <translation>Ein Paket der Konfiguration wurde nicht geladen.</translation>
    </message>
    <message>
        <source>%1 packages of the configuration were not loaded.</source>
        <translation>%1 Pakete der Konfiguration wurden nicht geladen.</translation>
    </message>
    <message>
        <source>They stay in the configuration, in their groups: the Module List shows them, and there you can remove them or add them again.</source>
        <translation>Sie bleiben in der Konfiguration, in ihren Gruppen: die Modulliste zeigt sie, und dort können Sie sie entfernen oder erneut hinzufügen.</translation>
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
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Start-up guard</source>
        <translation>Startschutz</translation>
    </message>
    <message>
        <source>Packages not loaded</source>
        <translation>Nicht geladene Pakete</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Shows the whole message of each failure</source>
        <translation>Zeigt die vollständige Meldung jedes Fehlers</translation>
    </message>
    <message>
        <source>&amp;Module List...</source>
        <translation>&amp;Modulliste...</translation>
    </message>
    <message>
        <source>Opens the Module List, where the packages that did not load are listed</source>
        <translation>Öffnet die Modulliste, in der die nicht geladenen Pakete stehen</translation>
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
