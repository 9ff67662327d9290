"""A document that delegates to others, as a user meets it: one referenced document on
disk, one downloaded from the tests' HTTP server by the reference's download dialog,
both resolved in place in a silent run, and each level reversed for removal."""
import os
import unittest

from harness import HTTP_FILES, document, Folder, marked_configuration, Run, served_url, windows_path


class References(Folder):
    def setUp(self):
        super().setUp()
        # The name is the test folder's, so runs never share one.
        self.served = os.path.join(HTTP_FILES, os.path.basename(self.folder) + ".xml")

    def tearDown(self):
        if os.path.exists(self.served):
            os.remove(self.served)
        super().tearDown()

    def test_disk_and_downloaded_references_resolve_in_sequence_order(self):
        self.write("disk.xml", document(marked_configuration("diska", self.folder) +
                                        marked_configuration("diskb", self.folder)))
        with open(self.served, "w", encoding="utf-8") as f:
            f.write(document(marked_configuration("remote", self.folder)))
        fetched = windows_path(os.path.join(self.folder, "fetched"))
        url = served_url(os.path.basename(self.served))
        disk = windows_path(os.path.join(self.folder, "disk.xml"))
        remote = fetched + "\\remote.xml"
        main = self.write("main.xml", document(
            marked_configuration("main", self.folder) +
            '<configuration type="reference"><configfile filename="%s" /></configuration>' % disk +
            '<configuration type="reference"><configfile filename="%s" />'
            '<downloaddialog dialog_caption="Fetching"><download componentname="remote" sourceurl="%s" '
            'destinationpath="%s" destinationfilename="remote.xml" alwaysdownload="true" /></downloaddialog>'
            '</configuration>' % (remote, url, fetched)))

        # A copy: the packing tests read the build's corvane.exe, which a run holds open.
        exe = self.copy_of_corvane()
        code, _ = Run("/q", "/ConfigFile", windows_path(main), *self.log_args(), exe=exe).wait()
        self.assertEqual(code, 0, "\n".join(self.log_lines()))
        self.assertEqual(self.order(), ["main", "diska", "diskb", "remote"])
        lines = self.log_lines()
        for path in (disk, remote):
            self.assertIn("Downloading reference configuration to '%s'" % path, lines)
        with open(os.path.join(self.folder, "fetched", "remote.xml"), "rb") as got, open(self.served, "rb") as sent:
            self.assertEqual(got.read(), sent.read())

        # Removal: the main document's list reversed, and each referenced one in itself.
        os.remove(self.log)
        os.remove(os.path.join(self.folder, "order.txt"))
        os.remove(os.path.join(self.folder, "fetched", "remote.xml"))
        code, _ = Run("/q", "/x", "/ConfigFile", windows_path(main), *self.log_args(), exe=exe).wait()
        self.assertEqual(code, 0, "\n".join(self.log_lines()))
        self.assertEqual(self.order(), ["remote", "diskb", "diska", "main"])
        self.assertTrue(os.path.exists(os.path.join(self.folder, "fetched", "remote.xml")), "downloaded again")

    def test_failed_download_fails_the_reference_and_loads_nothing_stale(self):
        # An older copy waits at the destination; the address answers 404.
        fetched = os.path.join(self.folder, "fetched")
        os.makedirs(fetched)
        with open(os.path.join(fetched, "remote.xml"), "w", encoding="utf-8") as f:
            f.write(document(marked_configuration("stale", self.folder)))
        remote = windows_path(fetched) + "\\remote.xml"
        url = served_url(os.path.basename(self.served))
        main = self.write("main.xml", document(
            marked_configuration("main", self.folder) +
            '<configuration type="reference"><configfile filename="%s" />'
            '<downloaddialog dialog_caption="Fetching"><download componentname="remote" sourceurl="%s" '
            'destinationpath="%s" destinationfilename="remote.xml" alwaysdownload="true" /></downloaddialog>'
            '</configuration>' % (remote, url, windows_path(fetched))))
        code, _ = Run("/q", "/ConfigFile", windows_path(main), *self.log_args(), exe=self.copy_of_corvane()).wait()
        lines = self.log_lines()
        self.assertEqual(code, -1, "\n".join(lines))
        errors = [line for line in lines if line.startswith("Error: ")]
        self.assertEqual(len(errors), 1, "\n".join(lines))
        self.assertTrue(errors[0].startswith("Error: Error downloading reference configuration '%s': " % remote),
                        errors[0])
        self.assertNotIn("Loading configuration file: " + remote, lines)
        self.assertEqual(self.order(), [], "nothing ran")


if __name__ == "__main__":
    unittest.main()
