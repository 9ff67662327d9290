"""Signing a packed bootstrapper as docs/signing.md says: pack, then sign with
osslsigncode and a certificate made by openssl for the test; the signature verifies, the
signed setup.exe still carries and runs its configuration; and a signature made before
packing does not survive it."""
import os
import subprocess
import tempfile
import unittest

from harness import BIN, PACK, SCHEMA, Run, read_resources, run_wine, windows_path

def run(*args, cwd=None):
    """A host command (openssl, osslsigncode): (exit status, stdout and stderr together)."""
    result = subprocess.run(list(args), capture_output=True, text=True, cwd=cwd, stdin=subprocess.DEVNULL,
                            timeout=120)
    return result.returncode, result.stdout + result.stderr


class Signing(unittest.TestCase):

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.key, self.cert = self.path("key.pem"), self.path("cert.pem")
        status, out = run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                          "-subj", "/CN=Corvane Signing Test", "-addext", "extendedKeyUsage=codeSigning",
                          "-keyout", self.key, "-out", self.cert)
        self.assertEqual(status, 0, out)
        self.marker = self.path("ran.txt")
        with open(self.path("configuration.xml"), "w", encoding="utf-8") as f:
            f.write(('<configurations>' + SCHEMA + '<configuration type="install">'
                     '<component type="cmd" id="marker" display_name="Marker" '
                     'command="cmd /c echo signed&gt;&quot;%s&quot;" /></configuration></configurations>')
                    % windows_path(self.marker))

    def tearDown(self):
        self._folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def pack(self, output, *args):
        status, out, err = run_wine(PACK, "/Config", windows_path(self.path("configuration.xml")),
                                    "/Output", windows_path(self.path(output)), *args)
        self.assertEqual(status, 0, out + err)
        return out + err

    def sign(self, source, target):
        status, out = run("osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-h", "sha256",
                          "-n", "Corvane signing test", "-i", "https://example.com/", "-in", source, "-out", target)
        self.assertEqual(status, 0, out)

    def verify(self, path):
        return run("osslsigncode", "verify", "-CAfile", self.cert, "-in", path)

    def test_packed_then_signed_setup_verifies_and_runs(self):
        self.pack("setup.exe")
        self.sign(self.path("setup.exe"), self.path("signed.exe"))
        status, out = self.verify(self.path("signed.exe"))
        self.assertEqual(status, 0, out)
        self.assertIn("Signature verification: ok", out)
        self.assertEqual(read_resources(self.path("signed.exe")), read_resources(self.path("setup.exe")))

        code, _ = Run("/q", exe=self.path("signed.exe"), cwd=self.folder).wait()
        self.assertEqual(code, 0)
        with open(self.marker, "rb") as f:
            self.assertEqual(f.read().strip(), b"signed")

    def test_a_signature_made_before_packing_does_not_survive_it(self):
        self.sign(os.path.join(BIN, "corvane.exe"), self.path("corvane-signed.exe"))
        self.assertEqual(self.verify(self.path("corvane-signed.exe"))[0], 0)
        out = self.pack("setup.exe", "/Template", windows_path(self.path("corvane-signed.exe")))
        self.assertIn("Warning: the template " + windows_path(self.path("corvane-signed.exe")) +
                      " is signed, and packing breaks its signature: sign " + windows_path(self.path("setup.exe")) +
                      " after packing", out)
        status, out = self.verify(self.path("setup.exe"))
        self.assertNotEqual(status, 0, out)
        self.assertNotIn("is signed", self.pack("plain.exe"), "an unsigned template gives no warning")


if __name__ == "__main__":
    unittest.main()
