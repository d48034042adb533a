# The conversion library's sources, the one list of them: the product's build
# and the fuzz targets' both read it. Paths are relative to this folder.
set(VORLEN_CONVERT_SOURCES
  Bmp.cpp Bmp.h
  Pcx.cpp Pcx.h
  Picture.cpp Picture.h
  Bytes.h
)
