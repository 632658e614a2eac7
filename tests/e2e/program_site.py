"""A temporary site folder holding the real program, for end-to-end tests of its start and end."""

import os
import shutil
import subprocess
import tempfile

BUILD = os.environ.get("ORVANTO_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
# The program may not set the clock, power off, touch ports or consoles in a test.
SETPRIV = ["setpriv", "--bounding-set=-sys_time,-sys_boot,-sys_rawio,-sys_tty_config"]
# Moves the program's wall clock (libfaketime, Debian package faketime).
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def faked_clock(**settings):
    """The environment that runs the program on libfaketime's clock (FAKETIME=... and the like). A
    build with the address sanitizer would refuse to start with the library preloaded before its
    runtime, so the order check is turned off."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return dict(LD_PRELOAD=FAKETIME_LIBRARY, ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0",
                **settings)


def parameter_line(terminal, code, text, value):
    """One line of the parameter table config.orvtsc01."""
    return f"{terminal:6d}{code:<6}{text:<20}{value:2d}\r\n"


class Site:
    def __init__(self, store_zone=1, network=False, language="en-GB", backup_reminder=False, main_loop=False,
                 wizard=False):
        """A new site; store_zone=None leaves the store zone unset, so the master asks for it, and
        language=None the interface language, so that every start asks for it. Without
        network the terminal network stays off ("DisableNet"), so that sites of parallel tests do not
        meet and a client does not wait for a master. Without backup_reminder the master does not ask
        for a backup at its start ("no_backup"), since nobody is at the screen to answer. Without
        main_loop the program ends after its start-up: the timed run that runs nothing ("Benchmark=1")
        takes the place of the main screen loop, which would wait for somebody at the screen. Without
        wizard the terminal wizard of a first start is switched off ("RunWizard=0")."""
        self.network = network
        self.backup_reminder = backup_reminder
        self.main_loop = main_loop
        self.wizard = wizard
        self.folder = tempfile.mkdtemp(prefix="orvanto_site_")
        os.symlink(os.path.join(os.path.abspath(BUILD), "orvanto"), os.path.join(self.folder, "orvanto"))
        # The site's own config folder: the program's files from the build, and the parameter table
        # that the site writes.
        config = os.path.join(os.path.abspath(BUILD), "config")
        os.mkdir(os.path.join(self.folder, "config"))
        for name in os.listdir(config):
            os.symlink(os.path.join(config, name), os.path.join(self.folder, "config", name))
        self.write("orvanto.ini", "")
        parameters = ""
        if store_zone is not None:
            parameters += parameter_line(0, "ZONABO", str(store_zone), 0)
        if language is not None:
            parameters += parameter_line(0, "MAINLG", language, 0)
        if parameters:
            self.write("config/orvtsc01.000", parameters)

    def write(self, name, text):
        if name == "orvanto.ini" and not self.network:
            text = "DisableNet=1\n" + text
        if name == "orvanto.ini" and not self.backup_reminder:
            text = "no_backup=1\n" + text
        if name == "orvanto.ini" and not self.wizard:
            text = "RunWizard=0\n" + text
        if name == "orvanto.ini" and not self.main_loop:
            text = "Benchmark=1\n" + text
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)

    def add_terminals(self, *numbers, kind=2):
        """Writes the terminals table with a record for each number, as the master would keep it. Of
        kind 2 nobody waits for the terminal at start-up; kinds 0 and 1 are waited for."""
        lines = "".join(f"{n:6d}{'Till %d' % n:<20}{kind}  0  0000        0        0        0        0\r\n"
                        for n in numbers)
        self.write("files/data/orvttpos.000", lines)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run(self, *words, env=None, timeout=30):
        """Starts the program from another folder (it changes to its own) and waits for its end."""
        environment = {k: v for k, v in os.environ.items() if k not in ("POSTO", "NET", "SERVER")}
        environment["VNCEXCLUSIVE"] = "1"
        environment.update(env or {})
        command = list(SETPRIV) if shutil.which("setpriv") and os.geteuid() == 0 else []
        command += [os.path.join(self.folder, "orvanto"), *words]
        return subprocess.run(command, cwd="/", env=environment, capture_output=True, timeout=timeout)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()
