#!/bin/sh
# Encodes the playback tests' media into FOLDER with GStreamer's encoders,
# once per build: four seconds each of a test picture and a tone.
#   make_test_media.sh FOLDER
set -eu
out=$1
mkdir -p "$out"
video="videotestsrc num-buffers=100 ! video/x-raw,width=160,height=120,framerate=25/1"
audio="audiotestsrc num-buffers=172 ! audioconvert" # 1024 samples each
# shellcheck disable=SC2086
gst-launch-1.0 -q $video ! vp8enc deadline=1 ! queue ! webmmux name=m ! filesink location="$out/clip.webm" \
  $audio ! vorbisenc ! queue ! m.
# shellcheck disable=SC2086
gst-launch-1.0 -q $video ! theoraenc ! queue ! oggmux name=m ! filesink location="$out/clip.ogg" \
  $audio ! vorbisenc ! queue ! m.
# shellcheck disable=SC2086
gst-launch-1.0 -q $audio ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! wavenc \
  ! filesink location="$out/tone.wav"
