"""corvane.exe on each Windows it knows, as a user meets it. Each system is posed in a
Wine prefix of this suite's own (the settings reach every process of a prefix): a
Wine version setting, or with none the prefix's version values in the registry. For
each: the code and name detection gives, the log banner's line, the main dialog's
operating-system text, os_filter_min/os_filter_max on configurations and components
and os_filter on components of a silent run that installs, and the usage text with a
log, which exits 0."""
import os
import subprocess
import tempfile
import unittest

from harness import BIN, SCHEMA, WINE_RUN, Run, log_texts, windows_path

PROBE = os.path.join(BIN, "tests", "data", "os_probe.exe")
NT_KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"
WINDOWS_KEY = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Windows"
PRODUCT_KEY = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ProductOptions"
# What the prefix says when nothing is posed: Windows 7 SP1, a workstation.
WINDOWS_7 = ("6.1", "7601", "Service Pack 1", 0x100, "WinNT")


def registry_script(setting, values=WINDOWS_7):
    """A .reg text that sets Wine's version setting (None removes it) and the version
    values Wine reads when there is no setting."""
    version, build, csd, csd_number, product = values
    csd_line = '"CSDVersion"=-' if csd is None else '"CSDVersion"="%s"' % csd
    setting_line = '"Version"=-' if setting is None else '"Version"="%s"' % setting
    return "\r\n".join([
        "Windows Registry Editor Version 5.00", "",
        "[HKEY_CURRENT_USER\\Software\\Wine]", setting_line, "",
        "[%s]" % NT_KEY, '"CurrentVersion"="%s"' % version, '"CurrentBuildNumber"="%s"' % build, csd_line, "",
        "[%s]" % WINDOWS_KEY, '"CSDVersion"=dword:%08x' % csd_number, "",
        "[%s]" % PRODUCT_KEY, '"ProductType"="%s"' % product, "", ""])


def registry_posed(version, build, server):
    return (version, build, None, 0, "ServerNT" if server else "WinNT")


# name: (Wine setting, registry values when there is no setting, code, display name,
#        identifier, the identifier just below it, the one just above it)
SYSTEMS = {
    "winxp": ("winxp", WINDOWS_7, 84, "Windows XP Sp3", "winXPsp3", "winXPsp2", "winXPMax"),
    "win2003": ("win2003", WINDOWS_7, 94, "Windows Server 2003 Sp2", "winServer2003sp2", "winServer2003R2sp1",
                "winServer2003R2sp2"),
    "vista": ("vista", WINDOWS_7, 103, "Windows Vista Sp2", "winVistaSp2", "winVistaSp1", "winVistaMax"),
    "win2008": ("win2008", WINDOWS_7, 110, "Windows Server 2008", "winServer2008", "winVistaMax",
                "winServer2008R2"),
    "win7": (None, WINDOWS_7, 120, "Windows 7", "win7", "winServer2008Max", "win7Max"),
    "win8": ("win8", WINDOWS_7, 130, "Windows 8", "win8", "win7Max", "winServer2012"),
    "win81": ("win81", WINDOWS_7, 140, "Windows 8.1", "win81", "win8Max", "winServer2012R2"),
    "win10": ("win10", WINDOWS_7, 150, "Windows 10", "win10", "win81Max", "winServer2016"),
    "win11": (None, registry_posed("10.0", "22631", False), 160, "Windows 11", "win11", "win10Max",
              "winServer2025"),
    "server2012r2": (None, registry_posed("6.3", "9600", True), 145, "Windows Server 2012 R2", "winServer2012R2",
                     "win81", "win81Max"),
    "server2019": (None, registry_posed("10.0", "17763", True), 156, "Windows Server 2019", "winServer2019",
                   "winServer2016", "winServer2022"),
    "server2022": (None, registry_posed("10.0", "20348", True), 157, "Windows Server 2022", "winServer2022",
                   "winServer2019", "win10Max"),
    "server2025": (None, registry_posed("10.0", "26100", True), 165, "Windows Server 2025", "winServer2025",
                   "win11", "win11Max"),
    "newer": (None, registry_posed("12.0", "30000", False), 160, "Windows 11", "win11", "win10Max",
              "winServer2025"),
}
NEWER_NOTE = "Operating system version 12.0.30000 is newer than any known; treated as Windows 11"


def component(name, filters, order):
    note = "echo %s&gt;&gt;&quot;%s&quot;" % (name, order)
    return '<component type="cmd" id="%s" display_name="%s" command="cmd /c %s" %s />' % (name, name, note, filters)


class OsVersions(unittest.TestCase):
    @classmethod
    def tearDownClass(cls):
        cls.pose(None, WINDOWS_7)

    @classmethod
    def pose(cls, setting, values):
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "pose.reg")
            with open(script, "w", encoding="utf-16") as f:
                f.write(registry_script(setting, values))
            subprocess.run([WINE_RUN, "regedit", "/S", windows_path(script)], check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def path(self, name):
        return os.path.join(self.folder, name)

    def probe(self):
        report = self.path("probe.txt")
        subprocess.run([WINE_RUN, PROBE, windows_path(report)], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report, encoding="latin-1") as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())

    def document(self, identifier, below, above):
        order = windows_path(self.path("order.txt"))
        components = (component("exact", 'os_filter_min="%s" os_filter_max="%s"' % (identifier, identifier), order) +
                      component("listed", 'os_filter="%s"' % identifier, order) +
                      component("below", 'os_filter_max="%s"' % below, order) +
                      component("above", 'os_filter_min="%s"' % above, order))
        texts = 'dialog_caption="OS check" install_caption="Install" cancel_caption="Cancel"'
        # Configurations are selected by the same filters: only the first fits.
        fitting = '<configuration type="install" os_filter_min="%s" %s>%s</configuration>' % (identifier, texts,
                                                                                               components)
        older = '<configuration type="install" os_filter_max="%s" %s>%s</configuration>' % (
            below, texts, component("older", "", order))
        path = self.path("c.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write("<configurations>%s%s%s</configurations>" % (SCHEMA, older, fitting))
        return windows_path(path)

    def order(self):
        path = self.path("order.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as f:
            return [line.strip() for line in f.read().splitlines() if line.strip()]

    def test_each_system_is_detected_named_filtered_and_installs(self):
        for name, (setting, values, code, description, identifier, below, above) in SYSTEMS.items():
            with self.subTest(system=name), tempfile.TemporaryDirectory() as folder:
                self.folder = folder
                self.pose(setting, values)
                probe = self.probe()
                self.assertEqual((probe.get("code"), probe.get("description")), (str(code), description), probe)

                # The usage text with a log: the banner names the system and the run ends with 0.
                usage_log = self.path("usage.log")
                self.assertEqual(Run("/q", "/Log", "/LogFile", windows_path(usage_log), "/?").wait()[0], 0)
                banner = log_texts(usage_log)
                self.assertEqual(banner[3], "Operating system: " + description)
                after = ([NEWER_NOTE] if name == "newer" else []) + ["Processor architecture: x64", "Elevated: yes",
                                                                 "-" * 67]
                self.assertEqual(banner[4:4 + len(after)], after)

                # The main dialog names it with the processor; Cancel ends the run.
                config = self.document(identifier, below, above)
                run = Run("/ConfigFile", config)
                window = run.wait_for(lambda w: w["caption"] == "OS check" and w["focus"])
                self.assertEqual(window["texts"][-1], description + " (x64)")
                run.press("Cancel")
                self.assertEqual(run.wait()[0], -2)

                # A silent run installs the components whose filters fit this system only.
                log = self.path("run.log")
                self.assertEqual(Run("/q", "/ConfigFile", config, "/Log", "/LogFile", windows_path(log)).wait()[0], 0)
                self.assertEqual(self.order(), ["exact", "listed"])
                self.assertIn("Operating system: " + description, log_texts(log))


if __name__ == "__main__":
    unittest.main()
