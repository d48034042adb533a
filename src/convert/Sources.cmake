# The conversion library's sources, the one list of them: the product's build
# and the fuzz targets' both read it. Paths are relative to this folder.
# The hand-written decoders need nothing but the C++ library; the fuzz build
# compiles these alone.
set(VORLEN_CONVERT_DECODER_SOURCES
  Bmp.cpp Bmp.h
  Pcx.cpp Pcx.h
  Picture.cpp Picture.h
  Bytes.h
)
# The conversions, over the codec libraries (CMakeLists.txt finds them).
set(VORLEN_CONVERT_SOURCES
  ${VORLEN_CONVERT_DECODER_SOURCES}
  Converted.h
  Codecs.cpp Codecs.h
  PaletteMap.cpp PaletteMap.h
  PictureConvert.cpp PictureConvert.h
  PictureEncode.cpp PictureEncode.h
  SoundConvert.cpp SoundConvert.h
  SoundCodec.h
  MidiRender.cpp
)
