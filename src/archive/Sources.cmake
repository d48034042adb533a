# The core's sources, the one list of them: the product's build and the fuzz
# targets' both read it. Paths are relative to this folder. The headers in
# private/ are the core's own: its targets put that folder on their PRIVATE
# include path, never on the one the fronts get.
set(VORLEN_ARCHIVE_SOURCES
  ArchiveCheck.cpp ArchiveCheck.h
  ArchiveRead.h
  ArchiveSave.h
  ArchiveDiff.cpp ArchiveDiff.h
  ArchiveLock.cpp ArchiveLock.h
  AtomicFile.cpp AtomicFile.h
  ByteFile.cpp ByteFile.h
  CNames.cpp CNames.h
  CopyRange.cpp CopyRange.h
  Cp1252.cpp Cp1252.h
  DatFormat.cpp DatFormat.h
  DestinationGuard.cpp DestinationGuard.h
  EntryCommands.cpp EntryEdits.h
  EntrySelection.cpp EntrySelection.h
  EntryFiles.cpp EntryFiles.h
  EntryTable.cpp EntryTable.h
  Extrai.cpp Extrai.h
  Failure.cpp Failure.h
  FileFaults.cpp FileFaults.h
  Folder.cpp Folder.h
  FolderPack.cpp FolderPack.h
  Manifest.cpp Manifest.h
  Notice.h
  Product.h
  OpenArchive.cpp
  OwnedDescriptor.cpp OwnedDescriptor.h
  PairRecord.cpp PairRecord.h
  Paths.cpp Paths.h
  RelistArchive.cpp
  SaveArchive.cpp
  SaveIntent.cpp SaveIntent.h
  ScratchFolder.cpp ScratchFolder.h
  TextLines.cpp TextLines.h
  WindowCommands.h
  private/ArchiveCore_private.h
)
