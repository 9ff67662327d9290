"""Renders the dialogs of corvane.exe into PNG files; scripts/screenshots.sh runs it under
Xvfb. Usage: screenshots.py BUILD_DIR OUTPUT_DIR.

Every picture comes from an example of examples/, staged in BUILD_DIR/screenshots-work:
msi-product packed with a banner, a splash and (for the extraction dialog) a large
payload, and vcredist with its downloads waiting for Start. The prefix is the script's
own, so nothing here touches the tests' prefix; wineserver -k between the scenes ends
every process the script started in it."""
import glob
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD, OUT = (os.path.abspath(p) for p in sys.argv[1:3])
WORK = os.path.join(BUILD, "screenshots-work")
PREFIX = os.path.join(BUILD, "screenshots-wine")
WRAPPER = os.path.join(WORK, "wine-run.sh")
# The virtual desktop's background, trimmed away around the windows.
DESKTOP_SIZE = "1024x768"
SPLASH_SIZE = "420x200"  # the splash window is its bitmap, centred on the screen
PICTURES = ["splash", "language-selector", "main-install", "main-uninstall", "components", "download",
            "extraction"]

os.makedirs(WORK, exist_ok=True)
with open(WRAPPER, "w") as f:
    f.write("#!/bin/sh\nexport WINEPREFIX='%s'\nexport WINEDEBUG=-all\nexec wine \"$@\"\n" % PREFIX)
os.chmod(WRAPPER, 0o755)
os.environ.update(CORVANE_BIN=BUILD, CORVANE_WINE_RUN=WRAPPER, WINEPREFIX=PREFIX, WINEDEBUG="-all")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import CORVANE, Run, uiauto, windows_path  # noqa: E402

PACK = os.path.join(BUILD, "corvane-pack.exe")


def wine(*args, **kwargs):
    return subprocess.run([WRAPPER, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **kwargs)


def say(text):
    print("== " + text, flush=True)


def make_prefix():
    """Once per build tree: Wine's own fonts (the frame buttons need Marlett) and a
    virtual desktop, in which Wine draws the window frames itself."""
    marker = os.path.join(PREFIX, ".corvane-screenshots")
    if not os.path.exists(marker):
        say("Making the Wine prefix " + PREFIX + " (once, about 30 seconds)")
        shutil.rmtree(PREFIX, ignore_errors=True)
        subprocess.run(["wineboot", "-i"], env=dict(os.environ, WINEDLLOVERRIDES="mscoree,mshtml="),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        fonts = os.path.join(PREFIX, "drive_c", "windows", "Fonts")
        for font in glob.glob("/usr/share/wine/fonts/*.ttf"):
            shutil.copy(font, fonts)
        subprocess.run(["wineserver", "-w"], check=True)
        open(marker, "w").close()
    subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    wine("reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", "Default", "/f", check=True)
    wine("reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Default", "/d", DESKTOP_SIZE, "/f",
         check=True)


def end_scene():
    """Ends every process of the prefix: the scenes leave dialogs open on purpose."""
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    time.sleep(1)
    subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def capture(name, centred=None, still=None):
    """The windows on the screen without the desktop around them, or the |centred|
    area ("WxH") in the middle of the desktop, as an 8-bit PNG. |still| tells whether a
    window that goes away by itself was still there when the picture was taken."""
    time.sleep(0.8)  # let the window finish painting
    raw = os.path.join(WORK, name + ".raw.png")
    subprocess.run(["import", "-window", "root", raw], check=True)
    if still is not None and not still():
        raise SystemExit("the window of %s.png went away before its picture was taken" % name)
    target = os.path.join(OUT, name + ".png")
    # The screen is larger than the desktop: the first trim takes the black away.
    cut = ["-gravity", "center", "-crop", centred + "+0+0"] if centred else ["-trim"]
    subprocess.run(["convert", raw, "-trim", "+repage", *cut, "+repage", "-colors", "128", "PNG8:" + target],
                   check=True)
    say("%s.png (%d bytes)" % (name, os.path.getsize(target)))


def font_file():
    return subprocess.run(["fc-match", "-f", "%{file}", "sans:bold"], capture_output=True, text=True).stdout


def bitmap(path, size, colours, lines):
    """A .bmp with a colour ramp and a few lines of text, as a product's artwork would be."""
    command = ["convert", "-size", size, "gradient:" + colours, "-gravity", "center", "-fill", "white",
               "-font", font_file()]
    for pointsize, offset, text in lines:
        command += ["-pointsize", str(pointsize), "-annotate", "+0%+d" % offset, text]
    subprocess.run(command + ["-type", "TrueColor", "BMP3:" + path], check=True)


def stage():
    """examples/msi-product with its package, artwork and two packed bootstrappers, and
    examples/vcredist with downloads that wait for Start."""
    product = os.path.join(WORK, "msi-product")
    shutil.rmtree(product, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "examples", "msi-product"), product)
    subprocess.run(["wixl", "-o", "MyProduct.msi", "product.wxs"], cwd=product, check=True)
    bitmap(os.path.join(product, "banner.bmp"), "112x210", "#1d4e89-#6fb1e8",
           [(18, -30, "My\nProduct"), (12, 40, "1.0")])
    bitmap(os.path.join(product, "splash.bmp"), SPLASH_SIZE, "#1d4e89-#6fb1e8",
           [(30, -20, "My Product 1.0"), (14, 35, "Setup is starting")])
    with open(os.path.join(product, "payload.bin"), "wb") as f:
        f.write(random.Random(1).randbytes(64 << 20))  # incompressible: the extraction takes a while
    # Wine's X11 desktop stacks the main dialog over the splash (Windows keeps the splash
    # on top), so for the splash's picture the dialog opens in the corner.
    with open(os.path.join(product, "configuration.xml"), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(product, "configuration-splash.xml"), "w", encoding="utf-8") as f:
        f.write(text.replace('<configuration type="install"', '<configuration type="install" dialog_position="1,1,0,0"'))
    for output, extra in (("setup.exe", []), ("setup-payload.exe", ["/EmbedFile", "payload.bin"]),
                          ("setup-splash.exe", ["/Config", "configuration-splash.xml"])):
        subprocess.run([WRAPPER, PACK, "/Config", "configuration.xml", "/Output", output, "/Banner", "banner.bmp",
                        "/Splash", "splash.bmp", *extra], cwd=product, check=True, stdout=subprocess.DEVNULL)
    redist = os.path.join(WORK, "vcredist.xml")
    with open(os.path.join(ROOT, "examples", "vcredist", "configuration.xml"), encoding="utf-8") as f:
        text = f.read()
    with open(redist, "w", encoding="utf-8") as f:
        f.write(text.replace('autostartdownload="true"', 'autostartdownload="false"'))
    return [os.path.join(product, name) for name in ("setup.exe", "setup-payload.exe", "setup-splash.exe")] + [redist]


def has_class(run, name):
    listed = subprocess.run([WRAPPER, os.path.join(BUILD, "tests", "uiauto.exe"), str(run.pid), "windows"],
                            capture_output=True, text=True)
    return name in listed.stdout


def choose_english(run):
    run.wait_for(lambda w: w["caption"] == "My Product Setup", seconds=30)
    uiauto(run.pid, "select", "0")
    run.press("OK")


def main():
    make_prefix()
    setup, setup_payload, setup_splash, redist = stage()

    say("The packed product: language selector, main dialog with its license, splash")
    run = Run("/nosplash", exe=setup)
    run.wait_for(lambda w: w["caption"] == "My Product Setup", seconds=30)
    capture("language-selector")
    uiauto(run.pid, "select", "0")
    run.press("OK")
    run.wait_for(lambda w: w["caption"] == "My Product 1.0 Setup")
    capture("main-install")
    end_scene()
    run = Run(exe=setup_splash)
    choose_english(run)
    deadline = time.monotonic() + 20
    while not has_class(run, "CorvaneSplash"):
        if time.monotonic() > deadline:
            raise SystemExit("no splash window")
        time.sleep(0.1)
    capture("splash", centred=SPLASH_SIZE, still=lambda: has_class(run, "CorvaneSplash"))
    end_scene()

    say("Installed: the same dialog offers the uninstall")
    if Run("/q", exe=setup).wait(timeout=180)[0] != 0:
        raise SystemExit("the silent install of the example failed")
    run = Run("/nosplash", exe=setup)
    choose_english(run)
    run.wait_for(lambda w: w["caption"] == "My Product 1.0 Setup" and "Uninstall" in w["buttons"])
    capture("main-uninstall")
    end_scene()
    Run("/q", "/x", exe=setup).wait(timeout=180)

    say("The Visual C++ example with the x86 runtime present: installed and required entries, then a download")
    key = "HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86"
    for name, value in (("Installed", "1"), ("Minor", "40")):
        wine("reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", value, "/f", "/reg:32", check=True)
    try:
        run = Run("/ConfigFile", windows_path(redist), exe=CORVANE)
        run.wait_for(lambda w: w["caption"] == "My Product Setup" and w["items"])
        capture("components")
        run.press("Install")
        run.wait_for(lambda w: w["caption"].startswith("Downloading the Visual C++"))
        capture("download")
        end_scene()
    finally:
        wine("reg", "delete", key, "/f", "/reg:32")

    say("Extracting a large payload before the first component (basic UI level)")
    run = Run("/qb", "/nosplash", exe=setup_payload)
    extracting = lambda w: w is not None and w["caption"] == "My Product 1.0 Setup" and not w["items"]
    run.wait_for(extracting, seconds=60)
    capture("extraction", still=lambda: extracting(run.window(timeout_ms=0)))
    end_scene()
    Run("/q", "/x", exe=setup).wait(timeout=180)

    missing = [p for p in PICTURES if not os.path.getsize(os.path.join(OUT, p + ".png"))]
    if missing:
        raise SystemExit("empty pictures: " + ", ".join(missing))
    say("Pictures in " + OUT)


try:
    main()
finally:
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
