"""Prints what a MIDI file reader of its own (mido) finds in a file: one line per track and per
event of interest, with absolute tick times."""
import sys

import mido

midi = mido.MidiFile(sys.argv[1])
print("type", midi.type, "ticks", midi.ticks_per_beat)
for track in midi.tracks:
    print("track", track.name)
    tick = 0
    for message in track:
        tick += message.time
        if message.type in ("note_on", "note_off"):
            print(message.type, message.channel + 1, message.note, message.velocity, tick)
        elif message.type == "set_tempo":
            print("tempo", message.tempo, tick)
        elif message.type == "sequencer_specific":
            print("take", bytes(message.data[:11]).decode("ascii", "replace"), tick)
        elif message.type == "end_of_track":
            print("end", tick)
