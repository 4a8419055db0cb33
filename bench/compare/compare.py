#!/usr/bin/python3
"""Orvek side by side with Debian's programs of the field, on one pinned core.

- "First Strike": the default project rendered by `orvek-host render` against Hydrogen's `h2cli`
  exporting the same drum rows in its default kit (GMRockKit) at 124 BPM.
- The acid line (496 sixteenths at 124 BPM, the engine benchmark's BM_AcidLine): Orvek's LV2
  bundle against Nekobi (dpf-plugins-lv2), both in one small lilv host (orvek_lv2_render), so that
  only the plugins differ. Without the bundle, Orvek plays it through `orvek-host render --midi`.

Each round runs every program for long renders and for a short one, each pair side by side;
CPU (user and system) comes from wait4. A program's CPU per audio second is
(long - short) / (long seconds - short seconds), so that its own start-up is subtracted. The
ratios are Orvek's CPU over the other program's, with their spread over the rounds (1.4826 times
the median absolute deviation; the standard deviation and the range are printed too). Run on demand (never by the test command):

    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-bench --target orvek-host orvek_lv2_plugin orvek_compare_material orvek_lv2_render
    bench/compare/compare.py --build build-bench [--rounds 11] [--repeats 3] [--seconds 600] [--acid-seconds 1200] [--core 7]
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

RATE = 48000
TEMPO = 124
STEP_SECONDS = 15 / TEMPO  # a sixteenth
# Orvek's drum lanes play these General MIDI notes; GMRockKit, as h2cli loads it, holds its first
# eleven instruments in General MIDI order from note 36 (Kick, Stick, Snare, Hand Clap, ...).
LANE_NOTES = [36, 38, 39, 42, 46, 35, 37, 45, 50, 82, 51, 49, 54, 56, 75, 58]
KIT_INSTRUMENT = {note: note - 36 for note in range(36, 47)} | {35: 0, 51: 12, 49: 13}
VELOCITIES = {1: 0.78, 2: 1.0, 3: 0.40}


def material(build, what):
    out = subprocess.run([os.path.join(build, "bench", "orvek_compare_material"), what],
                         check=True, capture_output=True, text=True).stdout
    return out.splitlines()


def first_strike(build):
    lines = material(build, "first-strike")
    tempo = int(lines[0].split()[1])
    length = int(lines[1].split()[1])
    rows = [[int(level) for level in line.split()[2:]] for line in lines[2:]]
    if tempo != TEMPO:
        sys.exit(f"the default project plays at {tempo} BPM, not {TEMPO}")
    return length, rows


def h2song(path, length, rows, bars):
    """A Hydrogen song of the drum rows, repeated for `bars` patterns of `length` sixteenths."""
    notes = []
    for lane, row in enumerate(rows[:16]):
        instrument = KIT_INSTRUMENT.get(LANE_NOTES[lane])
        for step, level in enumerate(row):
            if level == 0:
                continue
            if instrument is None:
                sys.exit(f"lane {lane + 1} has no instrument in the kit")
            notes.append(f"<note><position>{12 * step}</position><velocity>{VELOCITIES[level]}</velocity>"
                         f"<pan>0</pan><pitch>0</pitch><key>C0</key><length>-1</length>"
                         f"<instrument>{instrument}</instrument><note_off>false</note_off>"
                         f"<probability>1</probability></note>")
    # Placeholder instruments that h2cli's -k replaces with the kit's, in order.
    instruments = "".join(
        f"<instrument><id>{i}</id><name>Lane {i}</name><volume>1</volume><isMuted>false</isMuted>"
        f"<pan_L>1</pan_L><pan_R>1</pan_R><gain>1</gain><instrumentComponent><component_id>0</component_id>"
        f"<gain>1</gain></instrumentComponent></instrument>" for i in range(18))
    sequence = "<group><patternID>First Strike</patternID></group>" * bars
    with open(path, "w") as f:
        f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<song><version>1.2.0</version><bpm>{TEMPO}</bpm><volume>0.5</volume><name>First Strike</name><mode>song</mode>
<componentList><drumkitComponent><id>0</id><name>Main</name><volume>1</volume></drumkitComponent></componentList>
<instrumentList>{instruments}</instrumentList>
<patternList><pattern><name>First Strike</name><size>{12 * length}</size><denominator>4</denominator>
<noteList>{"".join(notes)}</noteList></pattern></patternList>
<patternSequence>{sequence}</patternSequence></song>
""")


def acid_events(build, loops):
    """The acid line repeated `loops` times: (step in sixteenths, status, note, velocity)."""
    line = [(float(s), int(a), int(b), int(c)) for s, a, b, c in (l.split() for l in material(build, "acid"))]
    return [(step + 496 * k, status, note, velocity) for k in range(loops) for step, status, note, velocity in line]


def write_event_list(path, events):
    with open(path, "w") as f:
        for step, status, note, velocity in events:
            f.write(f"{round(step * STEP_SECONDS * RATE)} {status} {note} {velocity}\n")


def write_midi(path, events):
    import mido
    ticks = 960 // 4  # per sixteenth
    track = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(TEMPO), time=0)])
    at = 0
    for step, status, note, velocity in sorted(events, key=lambda e: e[0]):
        tick = round(step * ticks)
        kind = "note_on" if status & 0xF0 == 0x90 else "note_off"
        track.append(mido.Message(kind, channel=status & 0x0F, note=note, velocity=velocity, time=tick - at))
        at = tick
    mido.MidiFile(type=0, ticks_per_beat=960, tracks=[track]).save(path)


def wav_peak(path):
    """The peak of a PCM (16/24/32-bit) or float WAV file, for a check that sound came out."""
    with open(path, "rb") as f:
        data = f.read()
    at, fmt, bits, peak = 12, 1, 16, 0.0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt, bits = struct.unpack_from("<H", body, 0)[0], struct.unpack_from("<H", body, 14)[0]
            if fmt == 0xFFFE:
                fmt = struct.unpack_from("<H", body, 24)[0]
        elif tag == b"data":
            step = bits // 8
            for i in range(0, len(body) - step + 1, step * 97):  # a sample of the samples
                chunk = body[i:i + step]
                if fmt == 3:
                    value = abs(struct.unpack("<f", chunk)[0])
                else:
                    value = abs(int.from_bytes(chunk, "little", signed=True)) / (1 << (bits - 1))
                peak = max(peak, value)
        at += 8 + size + (size & 1)
    return peak


def cpu_seconds(argv, core, env=None):
    """Runs the program pinned to `core`; its user and system CPU from wait4."""
    pid = os.fork()
    if pid == 0:
        try:
            os.sched_setaffinity(0, {core})
            quiet = os.open(os.devnull, os.O_WRONLY)
            os.dup2(quiet, 1)
            os.dup2(quiet, 2)
            os.execve(argv[0], argv, env if env is not None else os.environ)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-bench", help="a Release build folder (default build-bench)")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--repeats", type=int, default=3, help="long renders of each program in a round (default 3)")
    parser.add_argument("--seconds", type=float, default=600, help="length of the long drum renders (default 600)")
    parser.add_argument("--acid-seconds", type=float, default=1200,
                        help="length of the long acid renders, which cost less (default 1200)")
    parser.add_argument("--core", type=int, default=os.cpu_count() // 2, help="the core every program is pinned to")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.host = os.path.join(args.build, "host", "orvek-host")
    args.lv2_render = os.path.join(args.build, "bench", "orvek_lv2_render")
    args.bundle = os.path.join(args.build, "lv2", "orvek.lv2")
    args.nekobi = "/usr/lib/lv2/Nekobi.lv2"
    args.h2cli = "/usr/bin/h2cli"
    for needed in (args.host, args.lv2_render, args.h2cli, args.nekobi):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build the targets in the usage at the top of this script, and "
                     "install Debian's hydrogen and dpf-plugins-lv2")
    args.use_bundle = os.path.exists(os.path.join(args.bundle, "manifest.ttl"))

    # In memory where there is room, so that the disk's writeback, which other work on the machine
    # slows, does not spread the figures: both programs write their WAV file all the same.
    memory = "/dev/shm" if os.path.isdir("/dev/shm") and shutil.disk_usage("/dev/shm").free > 4 << 30 else None
    with tempfile.TemporaryDirectory(prefix="orvek-compare-", dir=memory) as work:
        measure(args, work)


def spread(values):
    """1.4826 times the median absolute deviation: the standard deviation where the rounds spread
    normally, unmoved by a round that a burst of the shared machine's load hit."""
    middle = statistics.median(values)
    return 1.4826 * statistics.median(abs(v - middle) for v in values)


def measure(args, work):
    build, host, lv2_render, bundle, nekobi, h2cli = args.build, args.host, args.lv2_render, args.bundle, args.nekobi, args.h2cli
    length, rows = first_strike(build)
    bars = max(2, round(args.seconds / (length * STEP_SECONDS)))
    loops = max(1, round(args.acid_seconds / (496 * STEP_SECONDS)))
    bar_seconds = length * STEP_SECONDS
    long_drums, short_drums = bars * bar_seconds, bar_seconds
    long_acid, short_acid = loops * 496 * STEP_SECONDS, 1.0
    h2song(os.path.join(work, "long.h2song"), length, rows, bars)
    h2song(os.path.join(work, "short.h2song"), length, rows, 1)
    events = acid_events(build, loops)
    write_event_list(os.path.join(work, "acid.txt"), events)
    if not args.use_bundle:
        write_midi(os.path.join(work, "acid.mid"), events)  # Debian's python3-mido
    h2env = dict(os.environ, JACK_NO_START_SERVER="1")  # no JACK server is started in vain

    def orvek_drums(seconds):
        return [host, "render", "--out", os.path.join(work, "orvek.wav"), "--clock", "internal",
                "--seconds", f"{seconds:.6f}"]

    def hydrogen(song):
        return [h2cli, "-s", os.path.join(work, song), "-k", "GMRockKit", "-d", "alsa", "-r", str(RATE),
                "-b", "32", "-o", os.path.join(work, "hydrogen.wav")]

    def plugin(path, uri, seconds):
        return [lv2_render, path, uri, str(round(seconds * RATE)), os.path.join(work, "acid.txt")]

    def orvek_acid(seconds):
        if args.use_bundle:
            return plugin(bundle, "urn:pelmar:orvek", seconds)
        return [host, "render", "--out", os.path.join(work, "orvek-acid.wav"), "--clock", "none", "--tempo",
                str(TEMPO), "--midi", os.path.join(work, "acid.mid"), "--seconds", f"{seconds:.6f}"]

    runs = {  # name: (long command, short command, env, audio seconds between them)
        "orvek-drums": (orvek_drums(long_drums), orvek_drums(short_drums), None, long_drums - short_drums),
        "hydrogen": (hydrogen("long.h2song"), hydrogen("short.h2song"), h2env, long_drums - short_drums),
        "orvek-acid": (orvek_acid(long_acid), orvek_acid(short_acid), None, long_acid - short_acid),
        "nekobi": (plugin(nekobi, "http://distrho.sf.net/plugins/Nekobi", long_acid),
                   plugin(nekobi, "http://distrho.sf.net/plugins/Nekobi", short_acid), None, long_acid - short_acid),
    }

    # Once, unmeasured: every program makes sound, and the caches are warm.
    cpu_seconds(hydrogen("short.h2song"), args.core, h2env)
    if wav_peak(os.path.join(work, "hydrogen.wav")) < 0.01:
        sys.exit("h2cli exported silence")
    for name in ("orvek-acid", "nekobi"):
        out = subprocess.run(runs[name][1], capture_output=True, text=True, check=True).stdout
        if "peak 0.0000" in out or "(-inf dBFS)" in out:
            sys.exit(f"{name} rendered silence")

    # Each pair runs side by side: the long renders of ours and theirs in turn, `repeats` times,
    # first ours then theirs and the other way round, then the short ones; the order is reversed
    # every other round, so that a slow spell of the shared machine falls on both.
    pairs = (("orvek-drums", "hydrogen", "First Strike, Orvek / Hydrogen"),
             ("orvek-acid", "nekobi", "acid line, Orvek / Nekobi"))
    per_second = {name: [] for name in runs}
    for round_number in range(args.rounds):
        for ours, theirs, _ in pairs:
            first, second = (ours, theirs) if round_number % 2 == 0 else (theirs, ours)
            order = [pair for r in range(args.repeats) for pair in ((first, 0), (second, 0))[::1 - 2 * (r % 2)]]
            order += [(second, 1), (first, 1)]
            cpu = {(ours, 0): 0.0, (theirs, 0): 0.0}
            for name, kind in order:
                command, short, env, _ = runs[name]
                spent = cpu_seconds(command if kind == 0 else short, args.core, env)
                cpu[(name, kind)] = cpu.get((name, kind), 0.0) + (spent / args.repeats if kind == 0 else spent)
            for name in (ours, theirs):
                per_second[name].append(1e3 * (cpu[(name, 0)] - cpu[(name, 1)]) / runs[name][3])
        print(f"round {round_number + 1}: " + ", ".join(f"{n} {v[-1]:.3f}" for n, v in per_second.items()),
              "ms per audio second", flush=True)

    print(f"\n{args.rounds} rounds on core {args.core}; renders of {long_drums:.0f} s (drums) and "
          f"{long_acid:.0f} s (acid), {args.repeats} of each a round, start-up subtracted; Orvek's acid line through "
          + ("its LV2 bundle" if args.use_bundle else "orvek-host render"))
    for name, values in per_second.items():
        print(f"  {name:12} {statistics.median(values):8.3f} ms CPU per audio second (spread {spread(values):.3f})")
    for ours, theirs, what in pairs:
        ratios = [a / b for a, b in zip(per_second[ours], per_second[theirs])]
        median, ratio_spread = statistics.median(ratios), spread(ratios)
        deviation = statistics.stdev(ratios) if len(ratios) > 1 else 0
        verdict = "below a tenth of the ratio" if ratio_spread < median / 10 else "NOT below a tenth: use longer renders"
        print(f"  {what}: CPU ratio {median:.3f}, spread {ratio_spread:.3f} ({verdict}; "
              f"standard deviation {deviation:.3f}, range {min(ratios):.3f} to {max(ratios):.3f})")


if __name__ == "__main__":
    main()
