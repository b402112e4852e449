#!/usr/bin/env python3
"""Reads what the session steps did and measured, and judges it (standard library only).

  judge.py state SESSION_DIR FORMAT TAG FACTS_FILE
      Appends to FACTS_FILE the saturator's state as the saved session holds it: the product's
      own parameter values and preset index from its state blob (the VST3 chunk in the session
      file, or the LV2 state.ttl).
  judge.py verdict FORMAT FACTS_FILE [SEQUENCE...]   (only those sequences when named)
      Prints one line per check with the measured figures and exits non-zero if any fails.
"""
import base64
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
from array import array

PLUGIN_NAME = "NORVA Saturator"
RANGES = {  # plain ranges, for the tolerance of a comparison
    "drive": (0, 10), "bias": (0, 10), "mode": (0, 2), "overdrive": (0, 1), "filter": (0, 1),
    "out_level": (0, 10), "mix": (0, 100), "output": (-24, 24), "gain_match": (0, 1), "compare": (0, 1),
}
DEFAULTS = {"drive": 3, "bias": 5, "mode": 0, "overdrive": 0, "filter": 0, "out_level": 8, "mix": 100,
            "output": 0, "gain_match": 0, "compare": 0}
PARAM_ORDER = list(RANGES)
# The factory preset the host loads in the preset-edit sequence: the defaults and its own values.
FUZZ_WALL = dict(DEFAULTS, mode=1, drive=8, overdrive=1, filter=1, out_level=9)

LEVEL_TOLERANCE_DB = 0.5     # same settings, same tone: the takes agree far closer than this
DISCRIMINATION_DB = 3.0      # the settings compared must differ audibly, or the check proves nothing
CLICK_RATIO = 2.0            # a step at a switch may be at most this many times a steady step


# ---------------------------------------------------------------------------------------------
# The product's state blob: the framework's binary XML (magic, length, UTF-8 XML text).

BLOB_MAGIC = struct.pack("<I", 0x21324356)
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_juce_base64(text):
    """The framework's MemoryBlock text form: "<size>.<6 bits per character, least significant first>"."""
    size_text, _, payload = text.partition(".")
    size = int(size_text)
    bits = 0
    for i, ch in enumerate(payload):
        bits |= JUCE_BASE64.index(ch) << (6 * i)
    return bits.to_bytes(size, "little") if size else b""


def params_from_blob(blob):
    at = blob.find(BLOB_MAGIC)
    if at < 0:
        raise ValueError("no state blob of the product in the saved data")
    length = struct.unpack_from("<I", blob, at + 4)[0]
    text = blob[at + 8:at + 8 + length].split(b"\0", 1)[0].decode("utf-8")
    root = ET.fromstring(text)
    values = {p.get("id"): float(p.get("value")) for p in root.findall("PARAM")}
    # The A/B slot that is not playing, as "other:ID".
    for slot in root.findall("OTHER_SLOT")[:1]:
        values.update({"other:" + p.get("id"): float(p.get("value")) for p in slot.findall("PARAM")})
    return values, root.get("preset", "")


def saturator_node(session_file):
    root = ET.parse(session_file).getroot()
    for proc in root.iter("Processor"):
        if proc.get("name") == PLUGIN_NAME and proc.get("type") in ("vst3", "lv2"):
            return proc
    raise ValueError(f"no {PLUGIN_NAME} processor in {session_file}")


def saved_state(session_dir, fmt):
    name = os.path.basename(os.path.normpath(session_dir))
    proc = saturator_node(os.path.join(session_dir, name + ".ardour"))
    if fmt == "VST3":
        node = proc.find("vst3")
        chunk = node.find("chunk") if node is not None else None
        if chunk is None or not (chunk.text or "").strip():
            raise ValueError("the session holds no VST3 state chunk for the plug-in")
        blob = base64.b64decode(chunk.text.strip())
    else:
        node = proc.find("lv2")
        state_dir = node.get("state-dir") if node is not None else None
        if not state_dir:
            raise ValueError("the session holds no LV2 state for the plug-in")
        ttl = open(os.path.join(session_dir, "plugins", proc.get("id"), state_dir, "state.ttl")).read()
        m = re.search(r'StateString>\s+"([^"]*)"', ttl)
        if not m:
            raise ValueError("the LV2 state holds no state string")
        blob = decode_juce_base64(m.group(1))
    return params_from_blob(blob)


# ---------------------------------------------------------------------------------------------
# Recorded takes.

def read_wav(path):
    """The first channel of a 32-bit float WAV file (Ardour's native recording format), and its rate."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # extensible: the sub-format's tag
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if (tag, bits) != (3, 32):
        raise ValueError(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
    values = array("f", samples[:len(samples) // 4 * 4])
    return list(values[0::channels]), rate


def rms_db(x):
    if not x:
        return -math.inf
    power = sum(v * v for v in x) / len(x)
    return 10 * math.log10(power) if power > 0 else -math.inf


def max_step(x):
    return max((abs(x[i] - x[i - 1]) for i in range(1, len(x))), default=0.0)


# ---------------------------------------------------------------------------------------------

def read_facts(path):
    rows = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                rows.append(line.split("\t"))
    return rows


class Verdict:
    def __init__(self, fmt):
        self.fmt = fmt
        self.failed = 0
        self.passed = 0
        self.skipped = 0

    def host_display(self, ok, sequence, check, detail):
        """What the host's own controls show. An LV2's control ports show what the host set; a
        value the plug-in sets itself (the other A/B slot's, or one restored from a session
        saved before the ports existed) reaches only its properties, as a patch:Set message,
        which Ardour 7.3 stores but does not put into the control it shows. So for LV2 a
        mismatch is reported, not counted."""
        if ok or self.fmt != "LV2":
            self.check(ok, sequence, check, detail)
        else:
            self.line("INFO", sequence, check, detail + " (Ardour 7.3 shows no value an LV2 plug-in reports)")

    def line(self, status, sequence, check, detail):
        print(f"{status:4}  {sequence:14} {check:28} {detail}")
        if status == "PASS":
            self.passed += 1
        elif status == "SKIP":
            self.skipped += 1
        elif status != "INFO":
            self.failed += 1

    def check(self, ok, sequence, check, detail):
        self.line("PASS" if ok else "FAIL", sequence, check, detail)


def fmt_params(values, ids=None):
    return " ".join(f"{k}={values[k]:g}" for k in (ids or PARAM_ORDER) if k in values)


def differing(a, b, ids=PARAM_ORDER):
    """Parameters whose values differ by more than a thousandth of their range."""
    out = []
    for k in ids:
        lo, hi = RANGES[k]
        if k not in a or k not in b or abs(a[k] - b[k]) > (hi - lo) * 1e-3:
            out.append(k)
    return out


class Facts:
    """What the session steps and the state reader wrote, by sequence."""

    def __init__(self, path):
        self.takes, self.host, self.host_preset, self.state, self.state_preset = {}, {}, {}, {}, {}
        self.marks, self.sets, self.errors = {}, {}, {}
        self.descriptors, self.preset_kinds, self.choice_names = {}, {}, {}
        self.lanes, self.lane_values = {}, {}
        self.capture_marks, self.captures, self.chain_retries = {}, {}, {}
        for r in read_facts(path):
            kind = r[0]
            if kind == "take":            # sequence, name, path, position, length
                self.takes[(r[1], r[2])] = (r[3], int(r[4]))
            elif kind == "host":          # sequence, moment, parameter, plain value
                self.host.setdefault((r[1], r[2]), {})[r[3]] = float(r[4])
            elif kind == "host-preset":   # sequence, moment, preset Ardour names
                self.host_preset[(r[1], r[2])] = r[3] if len(r) > 3 else ""
            elif kind == "state":         # sequence, save, parameter, value
                self.state.setdefault((r[1], r[2]), {})[r[3]] = float(r[4])
            elif kind == "state-preset":  # sequence, save, the plug-in's preset index (empty: none)
                self.state_preset[(r[1], r[2])] = r[3] if len(r) > 3 else ""
            elif kind == "state-error":   # sequence, save, message
                self.errors.setdefault(r[1], []).append(f"saved state ({r[2]}): {r[3]}")
            elif kind == "mark":          # sequence, label, transport sample
                self.marks.setdefault(r[1], []).append((r[2], int(r[3])))
            elif kind == "set":           # step, parameter, plain value
                self.sets.setdefault(r[1], {})[r[2]] = float(r[3])
            elif kind == "capture-mark":  # sequence, label, samples captured when it was made
                self.capture_marks.setdefault(r[1], []).append((r[2], int(r[3])))
            elif kind == "chain-retry":   # sequence, attempt, the order Ardour made instead
                self.chain_retries.setdefault(r[1], []).append(r[3] if len(r) > 3 else "")
            elif kind == "capture":       # sequence, raw float file, samples
                self.captures[r[1]] = r[2]
            elif kind == "descriptor":    # sequence, parameter, toggled, integer steps, enumeration, stepped lane
                self.descriptors[r[2]] = tuple(x == "true" for x in r[3:7])
            elif kind == "lane":          # sequence, moment, parameter, interpolation (0: discrete)
                self.lanes.setdefault((r[1], r[2]), {})[r[3]] = int(r[4])
            elif kind == "lane-value":    # sequence, parameter, plain value half-way between two points
                self.lane_values[(r[1], r[2])] = float(r[3])
            elif kind == "choice-name":   # sequence, parameter, moment, the value's text the host shows
                self.choice_names[(r[2], r[3])] = r[4] if len(r) > 4 else ""
            elif kind == "preset-kind":   # sequence, preset, factory or user
                self.preset_kinds[r[2]] = r[3]
            elif kind == "error":         # sequence, step, message
                self.errors.setdefault(r[1], []).append(f"{r[2]}: {r[3]}")


def take_level(facts, seq, name):
    path, _ = facts.takes[(seq, name)]
    x, rate = read_wav(path)
    # The first 0.3 s hold the start of the capture; the tone and the plug-in are steady after.
    level = rms_db(x[int(0.3 * rate):len(x) - int(0.05 * rate)])
    if level < -80:
        raise ValueError(f"take '{name}' is silent ({level:.1f} dBFS)")
    return level


def persistence_checks(v, facts, seq, reference, reference_label):
    """preset-edit and plain-edit alike: the reopened session sounds and reads as it was saved."""
    l_ref, l_saved, l_reopened = (take_level(facts, seq, n) for n in (reference, "edited", "reopened"))
    v.check(abs(l_saved - l_ref) >= DISCRIMINATION_DB, seq, f"edits audible vs {reference_label}",
            f"{reference_label} {l_ref:.2f} dBFS, edited {l_saved:.2f} dBFS (need >= {DISCRIMINATION_DB:g} dB apart)")
    sounds_like = ("edited" if abs(l_reopened - l_saved) <= LEVEL_TOLERANCE_DB else
                   reference_label if abs(l_reopened - l_ref) <= LEVEL_TOLERANCE_DB else "neither")
    v.check(abs(l_reopened - l_saved) <= LEVEL_TOLERANCE_DB, seq, "output level after reopen",
            f"reopened {l_reopened:.2f} dBFS, saved edit {l_saved:.2f} dBFS, {reference_label} {l_ref:.2f} dBFS"
            f" -> sounds like {sounds_like}")

    saved, reopened = facts.state[(seq, "saved")], facts.state[(seq, "resaved")]
    wanted = facts.sets.get(f"{seq}-create", {})
    missing = differing(saved, wanted, list(wanted))
    v.check(not missing, seq, "edits in saved state",
            f"saved {fmt_params(saved)}" + (f"; edits missing: {', '.join(missing)}" if missing else ""))

    lost = differing(reopened, saved)
    index_saved, index_reopened = (facts.state_preset[(seq, k)] or "none" for k in ("saved", "resaved"))
    v.check(not lost, seq, "plug-in state after reopen",
            ("equal to the saved state" if not lost else
             f"differs in {', '.join(lost)}: saved {fmt_params(saved, lost)}, reopened {fmt_params(reopened, lost)}")
            + f"; plug-in preset index saved {index_saved}, reopened {index_reopened}")

    shown = facts.host[(seq, "reopened")]
    wrong = differing(shown, saved)
    v.host_display(not wrong, seq, "host controls after reopen",
            "equal to the saved state" if not wrong else
            f"differ in {', '.join(wrong)}: host shows {fmt_params(shown, wrong)}, saved {fmt_params(saved, wrong)}")


def preset_edit(v, facts, seq):
    fresh = facts.host[(seq, "fresh")]
    wrong = differing(fresh, DEFAULTS)
    v.host_display(not wrong, seq, "host controls on insert",
            "show the plug-in's defaults" if not wrong else
            f"differ from the plug-in's defaults in {', '.join(wrong)}: host shows {fmt_params(fresh, wrong)},"
            f" defaults {fmt_params(DEFAULTS, wrong)}")
    # The host loaded the preset itself: its controls learn the preset's values from the plug-in.
    shown = facts.host[(seq, "preset")]
    wrong = differing(shown, FUZZ_WALL)
    v.host_display(not wrong, seq, "host controls after its preset load",
            "show the preset's values" if not wrong else
            f"differ from the preset in {', '.join(wrong)}: host shows {fmt_params(shown, wrong)},"
            f" preset {fmt_params(FUZZ_WALL, wrong)}")
    persistence_checks(v, facts, seq, "preset", "plain preset")
    v.line("INFO", seq, "host preset memory",
           f"after reopen Ardour names the preset '{facts.host_preset.get((seq, 'reopened'), '')}'")


def plain_edit(v, facts, seq):
    persistence_checks(v, facts, seq, "default", "defaults")


def ramp_rise(facts, seq, name):
    """How much louder the end of a take is than its start, in dB (0.3 s in against the last
    0.3 s): the output lane's ramp across it."""
    path, _ = facts.takes[(seq, name)]
    x, rate = read_wav(path)
    start, end = x[int(0.3 * rate):int(0.6 * rate)], x[len(x) - int(0.35 * rate):len(x) - int(0.05 * rate)]
    return rms_db(end) - rms_db(start)


def release(v, facts, seq):
    """A session as a released build saved it, reopened by this one: its edits, and the output
    lane recorded on what that release showed the host (for the LV2, the property that is now
    "Output (old automation)"). The LV2's ports are newer than the session: Ardour keeps them
    at their defaults."""
    if (seq, "saved") not in facts.state:
        v.line("SKIP", seq, "session saved by a release", f"no such {v.fmt} session in tests/fixtures/ardour")
        return
    persistence_checks(v, facts, seq, "default", "defaults")
    saved_rise, reopened_rise = ramp_rise(facts, seq, "edited"), ramp_rise(facts, seq, "reopened")
    v.check(abs(saved_rise) >= DISCRIMINATION_DB and abs(reopened_rise - saved_rise) <= 1.0, seq,
            "the output lane still plays",
            f"end of the take vs its start: saved {saved_rise:+.2f} dB, reopened {reopened_rise:+.2f} dB"
            f" (need >= {DISCRIMINATION_DB:g} dB and within 1 dB)")
    if v.fmt == "LV2":
        saved, told = facts.state[(seq, "saved")], facts.host[(seq, "properties")]
        wrong = differing(told, saved)
        v.host_display(not wrong, seq, "older properties after reopen",
                       "equal to the saved state" if not wrong else
                       f"differ in {', '.join(wrong)}: host shows {fmt_params(told, wrong)}, saved {fmt_params(saved, wrong)}")


SWITCHES = ["Pentode->Wild", "Wild->Triode", "Overdrive on", "Filter off"]


def switches(v, facts, seq):
    path, position = facts.takes[(seq, seq)]
    x, rate = read_wav(path)
    marks = [(label, at - position) for label, at in facts.marks.get(seq, [])]
    if [label for label, _ in marks] != SWITCHES:
        v.line("FAIL", seq, "switches made", f"expected {SWITCHES}, marked {[label for label, _ in marks]}")
        return
    s = lambda seconds: int(seconds * rate)
    # A switch reaches the output within a process cycle or two of its mark (plus the plug-in's
    # latency, which Ardour compensates): the window around it is generous on both sides, and
    # the steady stretches keep clear of it and of the plug-in's own smoothing.
    guard, window_after, settle = s(0.06), s(0.12), s(0.2)
    for i, (label, at) in enumerate(marks):
        steady_from = marks[i - 1][1] + settle if i > 0 else s(0.3)
        steady_to = marks[i + 1][1] - guard if i + 1 < len(marks) else len(x) - s(0.05)
        before = max_step(x[steady_from:at - guard])
        after = max_step(x[at + settle:steady_to])
        around = max_step(x[at - guard:at + window_after])
        steady = max(before, after)
        ratio = around / steady if steady > 0 else math.inf
        v.check(steady > 0 and ratio <= CLICK_RATIO, seq, label,
                f"largest step around the switch {around:.5f}, steady before {before:.5f}, after {after:.5f}:"
                f" {ratio:.2f}x (limit {CLICK_RATIO:g}x)")


QUALITY_CHANGES = ["Standard->Live", "Live->High"]


def quality(v, facts, seq):
    """A change of oversampling mutes, switches, waits while the host moves the track's
    playback to the new latency, and comes back: no step larger than the tone's own."""
    x = array("f")
    with open(facts.captures[seq], "rb") as f:
        x.frombytes(f.read())
    if sys.byteorder != "little":
        x.byteswap()
    for order in facts.chain_retries.get(seq, []):
        v.line("INFO", seq, "capture put in again", f"Ardour had made the order {order}")
    marks = facts.capture_marks.get(seq, [])
    if [label for label, _ in marks] != QUALITY_CHANGES:
        v.line("FAIL", seq, "changes made", f"expected {QUALITY_CHANGES}, marked {[label for label, _ in marks]}")
        return
    rate = 48000
    s = lambda seconds: int(seconds * rate)
    # The host applies a change within a cycle or two of its mark and answers the new latency
    # within some tens of milliseconds: the window after a mark takes in both.
    for i, (label, at) in enumerate(marks):
        steady_from = marks[i - 1][1] + s(0.5) if i > 0 else s(0.3)
        steady = max_step(x[steady_from:at - s(0.02)])
        around = max_step(x[at - s(0.02):at + s(0.45)])
        ratio = around / steady if steady > 1e-4 else math.inf
        v.check(steady > 1e-4 and ratio <= CLICK_RATIO, seq, label,
                f"largest step around the change {around:.5f}, steady {steady:.5f}: {ratio:.2f}x (limit {CLICK_RATIO:g}x)")


SWITCH_IDS = ["overdrive", "filter", "gain_match", "compare", "delta"]
CHOICE_IDS = ["mode"]


def host_view(v, facts, seq):
    """Switches are toggles with stepped automation lanes in both formats; in the LV2 the
    choices step in whole numbers, and the bundled presets are the plug-in's own."""
    d = facts.descriptors
    for pid in SWITCH_IDS:
        toggled, _, _, stepped = d[pid]
        v.check(toggled and stepped, seq, f"{pid} is a switch",
                f"toggled {toggled}, automation lane stepped {stepped}")
    if v.fmt == "LV2":
        for pid in CHOICE_IDS:
            _, whole, _, _ = d[pid]
            v.check(whole, seq, f"{pid} steps in whole numbers", f"integer steps {whole}")
        names = {(pid, moment): facts.choice_names.get((pid, moment)) for pid in ("mode", "quality")
                 for moment in ("default", "last")}
        wanted = {("mode", "default"): "Triode", ("mode", "last"): "Wild",
                  ("quality", "default"): "Standard", ("quality", "last"): "High"}
        v.check(names == wanted, seq, "choices shown by name",
                ", ".join(f"{pid} {moment} {name!r}" for (pid, moment), name in names.items()))
        kinds = facts.preset_kinds
        v.check(kinds and all(k == "factory" for k in kinds.values()), seq, "bundled presets are factory presets",
                ", ".join(f"{name}: {kind}" for name, kind in kinds.items()))
    else:
        # The framework's VST3 wrapper never marks a parameter as a list, and Ardour takes
        # whole steps only from a plain range that counts them; a choice is a stepped slider.
        _, whole, listed, _ = d["mode"]
        v.line("INFO", seq, "mode as Ardour reads the VST3", f"integer steps {whole}, list {listed}")


AB_SLOTS = {"ab": 1, "drive": 2, "mode": 2, "other:drive": 6.5, "other:mode": 0}


def ab_slots(v, facts, seq):
    """Slot A edited, B chosen and edited through the host's controls: the host is shown B's
    settings after the switch (VST3: LV2 hosts keep their own values), both slots are in the
    saved state, and again in the state saved after reopening."""
    drive = facts.host[(seq, "switched")]["drive"]
    if v.fmt == "VST3":
        v.check(abs(drive - 3) < 1e-3, seq, "the host shows B's drive after the switch", f"drive {drive:g} (B's: 3)")
    else:
        v.line("INFO", seq, "the host's drive after the switch", f"{drive:g} (B's: 3)")
    for save in ("saved", "resaved"):
        state = facts.state[(seq, save)]
        wrong = [k for k, want in AB_SLOTS.items() if k not in state or abs(state[k] - want) > 1e-3]
        v.check(not wrong, seq, f"both slots {save}",
                ", ".join(f"{k} {state.get(k, 'missing')}" for k in AB_SLOTS)
                + (f" (wanted {', '.join(f'{k} {AB_SLOTS[k]:g}' for k in wrong)})" if wrong else ""))


def stepped_lanes(v, facts, seq):
    """Ardour ramps every lane but a switch's; our action makes the choices' lanes step, the
    session keeps it, and a knob's lane is left alone."""
    fresh = facts.lanes[(seq, "fresh")]
    v.line("INFO", seq, "lanes as Ardour makes them", ", ".join(f"{k} {'stepped' if i == 0 else 'ramped'}"
                                                               for k, i in fresh.items()))
    for moment in ("action", "reopened"):
        lanes = facts.lanes[(seq, moment)]
        v.check(all(lanes[k] == 0 for k in ("mode", "quality", "ab")) and lanes["drive"] != 0, seq,
                f"choices step, drive ramps ({moment})", ", ".join(f"{k} {i}" for k, i in lanes.items()))
    half_way = facts.lane_values[(seq, "mode")]
    v.check(abs(half_way) < 1e-3, seq, "mode drawn Triode to Wild is Triode half-way", f"mode {half_way:g}")


def verdict(fmt, facts_path, only=()):
    facts = Facts(facts_path)
    v = Verdict(fmt)
    for seq, judge in (("preset-edit", preset_edit), ("plugin-preset", None),
                       ("plain-edit", plain_edit), ("release", release), ("switches", switches), ("quality", quality),
                       ("host-view", host_view), ("ab-slots", ab_slots), ("stepped-lanes", stepped_lanes)):
        if only and seq not in only:
            continue
        if judge is None:
            v.line("SKIP", seq, "preset chosen in the editor",
                   "ardour7-lua cannot open a plug-in editor, and every program change a script can make"
                   " (preset API, program parameter, MIDI program change) goes through the host")
        elif facts.errors.get(seq):
            v.line("FAIL", seq, "session ran", "; ".join(facts.errors[seq]))
        else:
            try:
                judge(v, facts, seq)
            except (KeyError, ValueError, OSError) as e:
                v.line("FAIL", seq, "measurements", f"incomplete: {type(e).__name__} {e}")
    print(f"{fmt}: {v.passed} passed, {v.failed} failed, {v.skipped} skipped")
    return 1 if v.failed else 0


def main(argv):
    if len(argv) == 6 and argv[1] == "state":
        session_dir, fmt, tag, facts_path = argv[2:6]
        seq = os.path.basename(os.path.normpath(session_dir))
        with open(facts_path, "a") as facts:
            try:
                values, preset = saved_state(session_dir, fmt)
            except (OSError, ValueError, ET.ParseError) as e:
                facts.write(f"state-error\t{seq}\t{tag}\t{e}\n")
                return 0
            for k in PARAM_ORDER + ["ab"] + [k for k in values if k.startswith("other:")]:
                if k in values:
                    facts.write(f"state\t{seq}\t{tag}\t{k}\t{values[k]}\n")
            facts.write(f"state-preset\t{seq}\t{tag}\t{preset}\n")
        return 0
    if len(argv) >= 4 and argv[1] == "verdict":
        return verdict(argv[2], argv[3], argv[4:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
