#!/usr/bin/python3
"""Audacity's side of apply-lv2: reads what Audacity registered, drives it through its scripting
pipe (mod-script-pipe) and judges what it exported against norva-render. Debian's python3, for
its numpy (python3-numpy).

  drive.py scanned CONFIG_DIR RENDER [WINDOW_NAME...]
      After the run that registered the plug-ins: one check on the registry and the windows
      Audacity showed (the names of its top-level windows). Writes into pluginsettings.cfg
      the user preset that the session applies. Exits 3 when Audacity did not take the
      plug-in (not registered, not valid or not enabled): then there is nothing to apply.
  drive.py session CONFIG_DIR RENDER WORK_DIR STARTED
      With Audacity running (started at STARTED, seconds since the epoch) and its pipe enabled:
      the other checks, one line each. Writes the inodes of the pipe's two FIFOs to
      WORK_DIR/pipe-inodes, so that the caller removes only those of its own Audacity.

Exit status: 0 all passed, 1 a check failed, 2 the run could not get as far as judging.
"""
import base64
import json
import os
import re
import select
import struct
import subprocess
import sys
import time

import numpy as np

URI = "urn:norva:saturator"
NAME = "NORVA Saturator"
COMMAND = "NorvaSaturator"  # the name without spaces: how scripting calls an LV2 effect
LIMIT = 1e-6                # -120 dBFS
TONE_SECONDS = 3
RATE = 48000
GROWL = "Bass: Growl"
USER_PRESET = "NORVA check"
# Check 4's settings, as norva-render takes them; the user preset carries the same.
EDITS = {"drive": 6.5, "mode": 2, "filter": 1, "mix": 50, "output": -3}
# The LV2 enabled and free-wheeling ports, which Audacity offers as settings beside the
# parameters (it reads no port designation), with the values it starts them at.
DESIGNATED = {"Enabled": 1.0, "Free_Wheeling": 0.0}
COMMAND_TIMEOUT = 30


class SetupError(Exception):
    """The run could not get as far as judging (exit 2)."""


failed = False


def report(passed, text):
    global failed
    failed = failed or not passed
    print(("PASS  " if passed else "FAIL  ") + text, flush=True)


# --- Audacity's configuration files -----------------------------------------------------------

def read_config(path):
    """wxFileConfig's text: {group: {key: value}}, groups as written (their ':' and '=' escaped)."""
    groups, group = {}, ""
    with open(path, encoding="utf-8") as text:
        for line in text:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1]
                groups.setdefault(group, {})
            elif "=" in line:
                key, value = line.split("=", 1)
                groups.setdefault(group, {})[key] = value
    return groups


def escape_group(name):
    return name.replace(":", "\\:").replace("=", "\\=")


def settings_key(name):
    """A setting's key as Audacity writes it for a port name (CommandParameters' normalised name)."""
    for character in " /\\:=":
        name = name.replace(character, "_")
    return name


def render_parameters(render):
    """norva-render --list-parameters: [(id, name, default)] in the plug-in's order."""
    listing = run([render, "--list-parameters"]).splitlines()
    parameters = [(fields[0], fields[1], float(fields[4])) for fields in (line.split("\t") for line in listing)
                  if len(fields) == 5]
    if not parameters:
        raise SetupError("norva-render --list-parameters listed nothing")
    return parameters


def preset_text(values):
    """Settings as Audacity keeps them for an effect: Key="value" pairs, in key order."""
    return " ".join(f'{key}="{value:g}"' for key, value in sorted(values.items()))


def registry_entry(config_dir):
    registry = read_config(os.path.join(config_dir, "pluginregistry.cfg"))
    entries = [keys for group, keys in registry.items() if group.startswith("pluginregistry/Effect/")]
    ours = next((keys for keys in entries if keys.get("Path") == URI), None)
    rejected = sorted(keys.get("Path", "?") for keys in entries if keys.get("Valid") == "0")
    return ours, rejected, entries


def settings_group(entry):
    """The plug-in's group in pluginsettings.cfg: base64 of Effect_FAMILY_VENDOR_NAME."""
    plain = f"Effect_{entry['EffectFamily']}_{entry['Vendor']}_{entry['Name']}"
    return "pluginsettings/base64:" + base64.b64encode(plain.encode()).decode()


def scanned(config_dir, render, windows):
    ours, rejected, _ = registry_entry(config_dir)
    dialogs = [name for name in windows if name not in ("Audacity", "audacity")]
    if ours is None:
        report(False, f"Audacity did not register {URI} (rejected: {', '.join(rejected) or 'none'};"
                      f" windows shown: {', '.join(dialogs) or 'none'})")
        return 3
    valid, enabled = ours.get("Valid"), ours.get("Enabled")
    others = [path for path in rejected if path != URI]
    passed = valid == "1" and enabled == "1" and not (dialogs and not others)
    text = (f"Audacity registered {NAME} ({URI}, {ours.get('EffectFamily')} {ours.get('EffectType')}):"
            f" Valid={valid} Enabled={enabled}; ")
    if not dialogs:
        text += "no plug-in dialog"
    elif valid != "1":
        text += f"it showed '{', '.join(dialogs)}', rejecting it" + (f" and {', '.join(others)}" if others else "")
    elif others:
        text += f"its dialog '{dialogs[0]}' is for the plug-ins it rejected, not this one: {', '.join(others)}"
    else:
        text += f"yet it showed '{', '.join(dialogs)}'"
    report(passed, text)

    # Key=value pairs on the command line reach no LV2 effect in 3.2.4, but a preset does: the
    # user preset, written where Audacity keeps them, carries check 4's settings.
    if valid != "1" or enabled != "1":
        return 3
    group = escape_group(settings_group(ours) + "/private/UserPresets/" + USER_PRESET)
    with open(os.path.join(config_dir, "pluginsettings.cfg"), "a", encoding="utf-8") as settings:
        settings.write(f"[{group}]\nParameters={preset_text(edited_settings(render_parameters(render)))}\n")
    return 0 if passed else 1


def edited_settings(parameters):
    """Every setting Audacity keeps for the effect, by its key: the defaults with EDITS made."""
    values = {settings_key(name): default for _, name, default in parameters}
    values.update({settings_key(name): EDITS[pid] for pid, name, _ in parameters if pid in EDITS})
    values.update(DESIGNATED)
    return values


# --- The scripting pipe ---------------------------------------------------------------------------

class Stuck(Exception):
    """Audacity stopped answering, or ended: what the plug-in in it may cause (exit 1)."""


def window_names():
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=10).stdout
    return re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', listing, re.M)


def named_windows():
    """The windows Audacity shows beside its main window (and its unnamed helpers)."""
    return [name for name in window_names() if name not in ("Audacity", "audacity")]


def audacity_runs():
    """Whether the Audacity the caller started (AUDACITY_PID) still runs: neither gone nor a
    zombie that the caller has not waited for yet."""
    pid = os.environ.get("AUDACITY_PID")
    if not pid:
        return True
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class ScriptPipe:
    """mod-script-pipe's two FIFOs, named per user. Audacity makes them anew as it starts; a pair
    older than this Audacity is a dead one's, so the pair is taken only once it is newer."""
    REPLY_END = re.compile(r"BatchCommand finished: (OK|Failed!)\n\n")

    def __init__(self, started, timeout):
        uid = os.getuid()
        self.to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        self.from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        deadline = time.monotonic() + timeout
        # A command sent before the main window is up is lost, and the pipe answers nothing
        # after it. The module, loaded earlier, has made its FIFOs by then.
        while "Audacity" not in window_names():
            if not audacity_runs():
                raise SetupError("Audacity ended as it started")
            if time.monotonic() > deadline:
                raise SetupError(f"Audacity showed no main window in {timeout} s")
            time.sleep(0.1)
        while not all(self.fresh(path, started) for path in (self.to_path, self.from_path)):
            if time.monotonic() > deadline:
                raise SetupError(f"Audacity made no scripting pipe ({self.to_path}) in {timeout} s")
            time.sleep(0.1)
        while True:
            try:
                # Audacity opens its end to read first, then ours to write (blocking until read).
                self.write_end = os.open(self.to_path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise SetupError(f"Audacity does not read its scripting pipe {self.to_path}")
                time.sleep(0.1)
        os.set_blocking(self.write_end, True)
        self.read_end = os.open(self.from_path, os.O_RDONLY | os.O_NONBLOCK)
        self.inodes = [os.fstat(end).st_ino for end in (self.write_end, self.read_end)]
        self.pending = ""

    @staticmethod
    def fresh(path, started):
        try:
            return os.stat(path).st_ctime >= started - 1
        except FileNotFoundError:
            return False

    def send(self, command, timeout=COMMAND_TIMEOUT):
        """The reply's text and whether Audacity finished the command OK."""
        os.write(self.write_end, (command + "\n").encode())
        deadline = time.monotonic() + timeout
        while not (end := self.REPLY_END.search(self.pending)):
            left = deadline - time.monotonic()
            if not audacity_runs():
                raise Stuck(f"Audacity ended while running '{command}'")
            if left <= 0:
                shown = named_windows()
                raise Stuck(f"no answer to '{command}' in {timeout} s"
                            + (f"; Audacity shows '{', '.join(shown)}'" if shown else ""))
            readable, _, _ = select.select([self.read_end], [], [], min(left, 0.2))
            if readable:
                data = os.read(self.read_end, 1 << 16)
                if data:
                    self.pending += data.decode(errors="replace")
                else:  # no writer yet: Audacity opens its end after ours
                    time.sleep(0.05)
        reply, self.pending = self.pending[:end.start()].strip(), self.pending[end.end():]
        return reply, end.group(1) == "OK"

    def must(self, command):
        reply, ok = self.send(command)
        if not ok:
            raise SetupError(f"Audacity failed '{command}': {reply or 'no reason given'}")
        return reply


# --- Audio ----------------------------------------------------------------------------------------

def read_wav(path):
    """A 32-bit float WAV as (frames, channels) and its rate."""
    with open(path, "rb") as wav:
        data = wav.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SetupError(f"{path} is no WAV file")
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:  # extensible: the sub-format's tag
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SetupError(f"{path} has no format or no audio")
    tag, channels, rate, _, _, bits = fmt
    if tag != 3 or bits != 32:
        raise SetupError(f"{path} is not 32-bit float (format {tag}, {bits} bits): see the export settings")
    return np.frombuffer(samples, dtype="<f4").reshape(-1, channels), rate


def run(command, timeout=60):
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise SetupError(f"{' '.join(command)} ran over {timeout} s")
    if result.returncode != 0:
        raise SetupError(f"{' '.join(command)} failed: {result.stderr.strip() or result.stdout.strip()}")
    return result.stdout


def milliseconds(frame):
    return f"{frame * 1000 / RATE:.1f} ms"


def dbfs(value):
    return "-inf dBFS" if value == 0 else f"{20 * np.log10(value):.1f} dBFS"


def compare(what, exported, reference, tone, options):
    """One check: Audacity's export against the renderer's, sample by sample, the whole length."""
    if exported is None:  # Audacity failed the effect: told already
        return
    got, _ = read_wav(exported)
    want, _ = read_wav(reference)
    if got.shape != want.shape:
        report(False, f"{what}: Audacity exported {got.shape[0]} frames x {got.shape[1]}, norva-render"
                      f" {want.shape[0]} x {want.shape[1]}")
        return
    if np.abs(want.astype(np.float64) - tone).max() < 1e-3:
        report(False, f"{what}: norva-render {options} left the tone as it was: the comparison proves nothing")
        return
    difference = np.abs(got.astype(np.float64) - want).max(axis=1)
    worst = float(difference.max())
    frame = int(difference.argmax())
    against = f"norva-render {options}"
    if worst < LIMIT:
        report(True, f"{what}: equals {against}, all {got.shape[0]} frames x {got.shape[1]} channels:"
                     f" largest difference {worst:.2g} ({dbfs(worst)})")
        return
    off = np.flatnonzero(difference >= LIMIT)
    where = (f"from frame {off[0]} to {off[-1]} ({milliseconds(off[0])} to {milliseconds(off[-1])}),"
             f" {'the same after' if off[-1] < got.shape[0] - 1 else 'to the end'}")
    report(False, f"{what}: differs from {against} by up to {worst:.3g} ({dbfs(worst)}) at frame {frame}"
                  f" ({milliseconds(frame)}); {off.size} of {got.shape[0]} frames at 1e-6 or more, {where}")


def session(config_dir, render, work, started):
    pipe = ScriptPipe(started, 60)
    with open(os.path.join(work, "pipe-inodes"), "w") as inodes:
        inodes.write(" ".join(map(str, pipe.inodes)) + "\n")
    # Message, not Echo (an effect): the first answer says the pipe works both ways.
    if pipe.must("Message: Text=apply-lv2") != "apply-lv2":
        raise SetupError("Audacity's first answer was not the message sent")

    ours, _, entries = registry_entry(config_dir)
    commands = json.loads(pipe.must("GetInfo: Type=Commands Format=JSON"))
    listed = next((command for command in commands if command.get("id") == COMMAND), None)
    lv2_names = {entry.get("Name") for entry in entries if entry.get("EffectFamily") == "LV2"}
    lv2_with_params = [c["id"] for c in commands if c.get("name") in lv2_names and c.get("params")]
    if listed is None:
        report(False, f"scripting lists no command {COMMAND}")
    else:
        report(listed.get("name") == NAME,
               f"scripting lists the effect as {COMMAND} named '{listed.get('name')}'; its parameters:"
               f" {len(listed.get('params', []))} (Audacity lists them for {len(lv2_with_params)} of its"
               f" {len(lv2_names)} LV2 effects)")

    # The settings Audacity keeps for the effect (written as GetInfo made its defaults), by the
    # names a preset takes.
    parameters = render_parameters(render)
    group = settings_group(ours) + "/private/FactoryDefaults"
    deadline = time.monotonic() + 3  # the file is rewritten whole: a read may fall in between
    while True:
        kept = read_config(os.path.join(config_dir, "pluginsettings.cfg")).get(escape_group(group), {})
        held = dict(re.findall(r'(\S+?)="([^"]*)"', kept.get("Parameters", "")))
        if held or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    expected = {settings_key(name): default for _, name, default in parameters}
    expected.update(DESIGNATED)
    if not held:
        report(False, f"Audacity wrote no settings for the effect ({group} in pluginsettings.cfg)")
    else:
        wrong = [f"{key}={held.get(key)} (not {value:g})" for key, value in expected.items()
                 if key not in held or float(held[key]) != value]
        extra = sorted(set(held) - set(expected))
        old = [key for key in held if "old_automation" in key]
        report(not wrong and not extra and not old,
               f"Audacity holds {len(held)} settings for the effect: the {len(parameters)} parameters by"
               f" port name ({', '.join(settings_key(name) for _, name, _ in parameters)}) at the plug-in's"
               f" defaults, and {' and '.join(DESIGNATED)}; choices as numbers (Mode={held.get('Mode')},"
               f" Quality={held.get('Quality')}), named nowhere in its scripting; "
               + (f"'(old automation)' properties: {', '.join(old)}" if old else "no '(old automation)' property")
               + (f"; wrong: {', '.join(wrong)}" if wrong else "")
               + (f"; unexpected: {', '.join(extra)}" if extra else ""))

    # The tone: a chirp from 220 Hz to 220 Hz at 0.5 is steady (a tone would fade out).
    pipe.must(f"SetProject: Rate={RATE}")
    pipe.must("NewStereoTrack:")
    pipe.must(f"Select: Start=0 End={TONE_SECONDS} Track=0 TrackCount=1")
    pipe.must("Chirp: StartFreq=220 EndFreq=220 StartAmp=0.5 EndAmp=0.5")
    tone_file = os.path.join(work, "tone.wav")
    pipe.must(f'Export2: Filename="{tone_file}" NumChannels=2')
    tone, rate = read_wav(tone_file)
    if rate != RATE or tone.shape != (TONE_SECONDS * RATE, 2) or abs(np.abs(tone).max() - 0.5) > 1e-3:
        raise SetupError(f"the tone Audacity made is {tone.shape} at {rate} Hz, peak {np.abs(tone).max():.3f}"
                         f" (not {TONE_SECONDS * RATE} x 2 at {RATE} Hz, peak 0.5)")

    def apply(command, name, fresh_tone=True):
        """The effect on the tone (imported anew: an applied effect has no undo step of its own)."""
        if fresh_tone:
            pipe.must("SelectAll:")
            pipe.must("RemoveTracks:")
            pipe.must(f'Import2: Filename="{tone_file}"')
        pipe.must("SelectAll:")
        reply, ok = pipe.send(command)
        if not ok:
            report(False, f"Audacity failed '{command}': {reply or 'no reason given'}")
            return None
        exported = os.path.join(work, name + ".wav")
        pipe.must(f'Export2: Filename="{exported}" NumChannels=2')
        return exported

    def reference(name, *options):
        path = os.path.join(work, name + "-reference.wav")
        output = run([render, "--keep-latency", *options, tone_file, path])
        latency = re.search(r"latency:\s+(\d+)", output)
        return path, latency.group(1) if latency else "?"

    # 2. The effect as it comes, first, before any preset has set it.
    defaults = apply(f"{COMMAND}:", "defaults", fresh_tone=False)
    path, latency = reference("defaults")
    compare(f"defaults (Audacity leaves in the {latency}-sample latency)", defaults, path, tone, "--keep-latency")

    # 3. A factory preset, by its name.
    growl = apply(f'{COMMAND}: Use_Preset="Factory Preset:{GROWL}"', "growl")
    path, _ = reference("growl", "--preset", GROWL)
    compare(f"factory preset '{GROWL}'", growl, path, tone, f'--keep-latency --preset "{GROWL}"')

    # Settings as Key=value pairs (all of them, as Audacity writes them) are dropped by 3.2.4:
    # the effect plays the settings it last had. Told, not judged: a host fault.
    names = {pid: settings_key(name) for pid, name, _ in parameters}
    pairs = edited_settings(parameters)
    direct = apply(f"{COMMAND}: " + " ".join(f"{key}={value:g}" for key, value in sorted(pairs.items())), "pairs")
    if direct is not None and growl is not None:
        from_growl = float(np.abs(read_wav(direct)[0].astype(np.float64) - read_wav(growl)[0]).max())
        print(f"NOTE  Key=value settings: '{COMMAND}: Drive=6.5 Mode=2 ...' (all {len(pairs)}) answered OK and played"
              + (" the preset applied before, unchanged" if from_growl == 0 else f" something else (differs from"
                 f" the preset applied before by up to {from_growl:.3g})"), flush=True)

    # 4. Edited settings, through a user preset (by the port names, choices by index).
    edited = apply(f'{COMMAND}: Use_Preset="User Preset:{USER_PRESET}"', "edited")
    options = [word for pid, value in EDITS.items() for word in ("--set", f"{pid}={value:g}")]
    path, _ = reference("edited", *options)
    compare(f"settings {' '.join(f'{names[pid]}={value:g}' for pid, value in EDITS.items())} (Mode 2: Wild),"
            " by a user preset",
            edited, path, tone, "--keep-latency " + " ".join(options))
    return 1 if failed else 0


def main(argv):
    try:
        if len(argv) >= 3 and argv[0] == "scanned":
            return scanned(argv[1], argv[2], argv[3:])
        if len(argv) == 5 and argv[0] == "session":
            return session(argv[1], argv[2], argv[3], float(argv[4]))
        print(__doc__, file=sys.stderr)
        return 2
    except (SetupError, Stuck) as error:
        print(f"FAIL  {error}", flush=True)
        return 2 if isinstance(error, SetupError) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
