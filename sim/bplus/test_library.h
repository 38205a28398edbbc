#pragma once

#include <QByteArray>

#include <vector>

// The files the simulated service offers for B Plus downloads: always the
// same bytes, so a test can compare what arrived.
struct LibraryFile {
  QByteArray name;
  QByteArray data;
};

// A text in code page 932, a binary of 70,000 bytes (more than 64 KiB) and a
// file holding every byte value, the control bytes that need quoting too.
const std::vector<LibraryFile>& testLibrary();
// "DOW NEW" offers only the newest of them.
const LibraryFile& newestLibraryFile();
// Deterministic bytes that look random.
QByteArray pseudoRandomBytes(qsizetype size, quint32 seed);
