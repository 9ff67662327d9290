"""The cab folder's life as a user meets it: a cab_path beside setup.exe keeps the
files that were there, a link inside the run's own folder leaves its target whole, the
run's folder is made again for a later configuration, each configuration's #CABPATH is
the folder its files went to, and UNC paths are asked about the share, not about a
look-alike folder on the local drive."""
import os
import shutil
import unittest

from harness import BIN, CABINETS, document, Folder, host_path, Run, run_wine, windows_path

LICENSED = os.path.join(BIN, "tests", "data", "maindlg", "corvane.exe")
PREFIX = os.environ["WINEPREFIX"]


def tree(folder):
    """Every file and folder below |folder|, relative, sorted."""
    found = []
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            found.append(os.path.relpath(os.path.join(parent, name), folder))
    return sorted(found)


class CabFolder(Folder):
    def deleted_folders(self):
        prefix = "Deleting temporary folder: "
        return [line[len(prefix):] for line in self.log_lines() if line.startswith(prefix)]

    def test_cab_path_beside_setup_keeps_what_was_there(self):
        app = os.path.join(self.folder, "app")
        os.makedirs(os.path.join(app, "docs"))
        setup = os.path.join(app, "setup.exe")
        shutil.copy(os.path.join(CABINETS, "corvane.exe"), setup)
        for name in ("setup.msi", os.path.join("docs", "manual.txt")):
            with open(os.path.join(app, name), "w") as f:
                f.write("the user's " + name)
        # The component's cabinet holds tool\run.txt; the command sees it in place.
        check = "cmd /c if exist &quot;#APPPATH\\tool\\run.txt&quot; (exit 0) else (exit 5)"
        with open(os.path.join(app, "configuration.xml"), "w") as f:
            f.write(document('<configuration type="install" cab_path="#APPPATH">'
                             '<component type="cmd" id="my tool" display_name="Tool" command="%s" />'
                             '</configuration>' % check))
        before = tree(app)

        code, _ = Run("/q", "/ConfigFile", windows_path(os.path.join(app, "configuration.xml")), *self.log_args(),
                      exe=setup).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("Extracting: %s\\tool\\run.txt" % windows_path(app), lines)
        self.assertEqual(tree(app), before, "extracted files gone, the user's kept")
        self.assertIn("Keeping folder %s\\: it existed before this run; deleting only what this run extracted into it"
                      % windows_path(app), lines)
        self.assertEqual(self.deleted_folders(), [])

    def test_link_in_the_run_folder_leaves_its_target_whole(self):
        target = os.path.join(self.folder, "documents")
        os.makedirs(os.path.join(target, "inner"))
        with open(os.path.join(target, "inner", "letter.txt"), "w") as f:
            f.write("mine")
        # The caption asks for the run's own folder, which makes it and shows where it is.
        path = self.write("c.xml", document('<configuration type="install" dialog_caption="#CABPATH" '
                                            'cancel_caption="Cancel" auto_close_if_installed="false" />'))
        run = Run("/ConfigFile", windows_path(path), *self.log_args())
        try:
            folder = run.wait_for(lambda w: w["caption"].endswith("}"))["caption"]
            link = os.path.join(host_path(folder), "link")
            os.symlink(target, link)
            run.press("Cancel")
            # Windows removes the link itself; Wine cannot remove a link to a folder that
            # is not empty, and the clean-up says so in a box. Either way nothing was taken
            # from inside the target.
            if os.path.lexists(link):
                box = run.wait_for(lambda w: any("Error deleting" in text for text in w["texts"]))
                self.assertIn("Error deleting %s\\link" % folder, " ".join(box["texts"]))
                run.press("OK")
            code, _ = run.wait()
        finally:
            if run.process.poll() is None:
                run.process.kill()
        self.assertEqual(code, -2)
        self.assertEqual(self.deleted_folders(), [folder])
        self.assertEqual(tree(target), ["inner", os.path.join("inner", "letter.txt")])
        if os.path.lexists(link):
            os.remove(link)
            os.rmdir(host_path(folder))

    def test_run_folder_is_made_again_for_a_later_configuration(self):
        # Each configuration writes into the run's folder (#CABPATH) and extracts its
        # license there; the first one's clean-up deleted it in between.
        license = ('<control type="license" resource_id="LICENSE_TXT" license_file="license.txt" text="I agree" '
                   'accepted="true" position="10,150,250,20" enabled="true" check="enabled" display_install="true" '
                   'font_size="8" />')

        def configuration(name):
            command = "cmd /c echo %s&gt;&quot;#CABPATH\\%s.txt&quot;" % (name, name)
            return ('<configuration type="install"><component type="cmd" id="%s" command="%s" />%s</configuration>'
                    % (name, command, license))

        path = self.write("c.xml", document(configuration("one") + configuration("two")))
        exe = self.copy_of_corvane(LICENSED)
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args(), exe=exe).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        folders = self.deleted_folders()
        self.assertEqual(len(folders), 2, "\n".join(lines))
        self.assertEqual(folders[0], folders[1])
        self.assertEqual([line for line in lines if line.startswith("Extracting license ")],
                         ["Extracting license 'LICENSE_TXT' to %s\\license.txt" % folders[0]] * 2)
        self.assertFalse(os.path.exists(host_path(folders[0])))


    def test_each_configuration_sees_its_own_folder(self):
        # The first has no cab_path (the run's own folder), the second, read last, has one.
        own = os.path.join(self.folder, "cab8x")
        for name in ("f.txt", "g.txt"):
            self.write(name, name)

        def configuration(name, attributes):
            check = "cmd /c if exist &quot;#CABPATH\\%s.txt&quot; (exit 0) else (exit 5)" % name
            return ('<configuration type="install" %s><component type="cmd" id="%s" command="%s">'
                    '<embedfile sourcefilepath="%s.txt" targetfilepath="%s.txt" /></component></configuration>'
                    % (attributes, name, check, name, name))

        path = self.write("c.xml", document(configuration("f", "") +
                                            configuration("g", 'cab_path="%s"' % windows_path(own))))
        setup = os.path.join(self.folder, "setup.exe")
        packed = run_wine(os.path.join(BIN, "corvane-pack.exe"), "/Config", windows_path(path), "/Output",
                          windows_path(setup))
        self.assertEqual(packed.returncode, 0, packed.stdout)
        code, _ = Run("/q", *self.log_args(), exe=setup).wait()
        lines = self.log_lines()
        self.assertEqual(code, 0, "\n".join(lines))
        resolved = [line for line in lines if line.startswith("Resolved CAB path ")]
        self.assertEqual(len(resolved), 2, "\n".join(lines))
        self.assertIn("Resolved CAB path '%s' for component 'G'" % windows_path(own), resolved)


class UncPaths(Folder):
    """\\\\corvane-srv\\share is a folder of the test's own, served through the prefix's
    dosdevices\\unc; the run's current directory is on C:, where a look-alike
    C:\\corvane-srv\\share\\x exists."""

    def setUp(self):
        super().setUp()
        self.unc = os.path.join(PREFIX, "dosdevices", "unc")
        if os.path.lexists(self.unc):
            self.skipTest("the prefix serves UNC paths already")
        self.share = os.path.join(self.folder, "unc", "corvane-srv", "share")
        os.makedirs(self.share)
        os.symlink(os.path.join(self.folder, "unc"), self.unc)
        self.local = os.path.join(PREFIX, "drive_c", "corvane-srv")
        os.makedirs(os.path.join(self.local, "share", "x"))

    def tearDown(self):
        os.remove(self.unc)
        shutil.rmtree(self.local)
        super().tearDown()

    def test_checks_and_log_file_go_to_the_share(self):
        check = '<installedcheck type="check_directory" path="\\\\corvane-srv\\share\\x" />'
        component = ('<component type="cmd" id="share" display_name="Share" command="cmd /c mkdir \\\\corvane-srv\\share\\x">%s</component>'
                     % check)
        path = self.write("c.xml", document('<configuration type="install">%s</configuration>' % component))
        log = "\\\\corvane-srv\\share\\logs\\run.log"
        drive_c = os.path.join(PREFIX, "drive_c")
        for state in ("NOT INSTALLED", "INSTALLED"):
            code, _ = Run("/q", "/ConfigFile", windows_path(path), "/Log", "/LogFile", log, cwd=drive_c).wait()
            self.assertEqual(code, 0)
            with open(os.path.join(self.share, "logs", "run.log"), "rb") as f:
                self.assertIn(("-- share (Share): " + state).encode(), f.read())
        self.assertTrue(os.path.isdir(os.path.join(self.share, "x")))
        self.assertEqual(tree(self.local), ["share", os.path.join("share", "x")], "nothing made on C:")


if __name__ == "__main__":
    unittest.main()
