/*
 * Writes sound files through a temporary file that replaces the destination only on commit.
 * SoundOutput::Create picks a format libsndfile accepts, reserves a TempFile and hands its
 * descriptor to libsndfile. Write then passes blocks on while tracking peak and clipping, and
 * Commit closes the sound file before renaming it. An object destroyed without a successful commit
 * removes its temporary file. The path helpers tell whether two names lead to one file and map an
 * extension to a format.
 */
#include "render/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/text.h"

namespace quarrion::render {

using tessel::Error;
using tessel::Fail;

namespace fs = std::filesystem;

namespace {

// Reads errno when called, so it belongs directly after the call that failed.
std::string errnoText() { return std::strerror(errno); }

// Encodings that store the samples themselves rather than a codec's stream.
bool plainSamples(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

tessel::Result<std::unique_ptr<TempFile>> TempFile::Reserve(const std::string& destination) {
  std::error_code ec;
  // Checked up front because the rename onto a folder would otherwise fail only at the end, after
  // all the work. With ec passed, a missing destination gives false instead of an exception.
  if (fs::is_directory(destination, ec)) {
    return Fail(Error::New("output " + destination + ": is a folder"));
  }
  const fs::path dest(destination);
  fs::path dir = dest.parent_path();
  // A bare name has no parent path. The temporary file must share the destination's folder, since
  // rename does not work across file systems: "out.wav" becomes "./.out.wav.XXXXXX".
  if (dir.empty()) dir = ".";
  std::string hidden(1, '.');
  hidden += dest.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (dir / hidden).string();
  // mkstemp replaces the X characters in place, so pattern holds the real file name afterwards.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return Fail(Error::New("create output " + destination + ": " + errnoText()));
  // mkstemp makes the file private; the result gets the usual permissions.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the old value goes straight back.
  umask(mask);
  // With a mask of 022 this gives 0644.
  fchmod(fd, 0666 & ~mask);
  std::unique_ptr<TempFile> t(new TempFile());
  t->destination_ = destination;
  t->path_ = pattern;
  t->fd_ = fd;
  return t;
}

TempFile::~TempFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(path_.c_str());
}

// The caller owns the descriptor afterwards. The -1 keeps Commit and the destructor from closing
// it a second time.
int TempFile::TakeFd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

tessel::Result<void> TempFile::Commit() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  // rename replaces an existing destination in one step. If it fails, committed_ stays false and
  // the destructor still removes the temporary file.
  if (rename(path_.c_str(), destination_.c_str()) != 0) {
    return Fail(Error::New("write " + destination_ + ": " + errnoText()));
  }
  committed_ = true;
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // stat follows symbolic links, and device plus inode also matches hard links. If either path
  // cannot be read, the answer is false.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SamePlace(const std::string& a, const std::string& b) {
  // Settles existing files, including hard links, whose paths differ even when resolved. The
  // comparison below is for files not yet written: weakly_canonical resolves the part of a path
  // that exists and keeps the rest as spelled.
  if (SameFile(a, b)) return true;
  auto resolved = [](const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
  };
  return resolved(a) == resolved(b);
}

int MajorFormatFor(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The extension includes its dot, so a size below 2 means none at all or a lone dot.
  if (ext.size() < 2) return 0;
  ext = ext.substr(1);
  // Common spellings that libsndfile lists under another extension.
  static const std::array<std::pair<const char*, int>, 6> aliases = {{
      {"mp3", SF_FORMAT_MPEG},
      {"aif", SF_FORMAT_AIFF},
      {"ogg", SF_FORMAT_OGG},
      {"opus", SF_FORMAT_OGG},
      {"wave", SF_FORMAT_WAV},
      {"snd", SF_FORMAT_AU},
  }};
  for (const auto& [name, format] : aliases) {
    if (host::EqualFold(ext, name)) return format;
  }
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The field works both ways: it carries the index into the call and the format out of it.
    info.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
    if (info.extension != nullptr && host::EqualFold(ext, info.extension)) {
      return info.format & SF_FORMAT_TYPEMASK;
    }
  }
  return 0;
}

tessel::Result<std::unique_ptr<SoundOutput>> SoundOutput::Create(const std::string& path, int rate,
                                                                 int channels, int inputFormat,
                                                                 bool floatSamples) {
  std::error_code ec;
  // Tested before the extension, so that a folder is reported as one rather than as an unknown
  // file type.
  if (fs::is_directory(path, ec)) return Fail(Error::New("output " + path + ": is a folder"));
  const int major = MajorFormatFor(path);
  if (major == 0) {
    return Fail(Error::New("output " + path +
                           ": unknown file type (use .wav, .flac, .aiff, .ogg or another "
                           "extension that libsndfile writes)"));
  }
  const std::string ext = fs::path(path).extension().string();
  // .opus and .ogg share the Ogg container, so the major format alone cannot tell them apart.
  const int preferred = host::EqualFold(ext, ".opus") ? SF_FORMAT_OPUS : 0;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  int chosen = 0;
  if (floatSamples) {
    info.format = major | SF_FORMAT_FLOAT;
    if (!sf_format_check(&info)) {
      return Fail(Error::New("output " + path +
                             ": this type holds no floating-point samples; use .wav, .aiff or "
                             ".caf with --float"));
    }
    inputFormat = SF_FORMAT_FLOAT;
  }
  // The input's encoding is kept where it is a plain sample format, or where
  // the output is of the input's own type: a codec such as MPEG passes
  // sf_format_check for WAV, but sf_open refuses to write it there.
  int kept = inputFormat & SF_FORMAT_SUBMASK;
  // MP3 input to .wav drops its codec and goes on to 24-bit PCM; MP3 to .mp3 keeps it. 16-bit WAV
  // to .flac stays at 16 bits, since PCM is plain.
  if ((inputFormat & SF_FORMAT_TYPEMASK) != major && !plainSamples(kept)) kept = 0;
  // The first encoding that passes the check wins, so the order is the preference: 24-bit before
  // 16-bit, and codecs last for types that hold no plain samples.
  for (int sub :
       {preferred, kept, int{SF_FORMAT_PCM_24}, int{SF_FORMAT_PCM_16}, int{SF_FORMAT_FLOAT},
        int{SF_FORMAT_VORBIS}, int{SF_FORMAT_OPUS}, int{SF_FORMAT_MPEG_LAYER_III}}) {
    if (sub == 0) continue;
    info.format = major | sub;
    if (sf_format_check(&info)) {
      chosen = info.format;
      break;
    }
  }
  if (chosen == 0) {
    return Fail(Error::New("output " + path + ": libsndfile cannot write this type at " +
                           std::to_string(rate) + " Hz"));
  }
  auto temp = TempFile::Reserve(path);
  if (!temp) return Fail(temp.error());
  std::unique_ptr<SoundOutput> out(new SoundOutput());
  out->path_ = path;
  out->channels_ = channels;
  out->temp_ = std::move(*temp);
  info.format = chosen;
  // SF_TRUE makes sf_close close the descriptor as well, which is why TempFile has to give it up
  // here.
  out->file_ = sf_open_fd(out->temp_->TakeFd(), SFM_WRITE, &info, SF_TRUE);
  if (out->file_ == nullptr) {
    return Fail(Error::New("create output " + path + ": " + sf_strerror(nullptr)));
  }
  const int sub = chosen & SF_FORMAT_SUBMASK;
  out->integer_ = sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE && sub != SF_FORMAT_VORBIS &&
                  sub != SF_FORMAT_OPUS;
  // Integer formats clip rather than wrap around on values beyond full scale.
  sf_command(out->file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return out;
}

SoundOutput::~SoundOutput() {
  // The sound file is closed before temp_ is destroyed, because members go after this body has
  // run.
  if (file_ != nullptr) sf_close(file_);
}

tessel::Result<void> SoundOutput::Write(const float* interleaved, sf_count_t frames) {
  const sf_count_t samples = frames * channels_;
  for (sf_count_t i = 0; i < samples; ++i) {
    const float m = std::fabs(interleaved[i]);
    if (m > peak_) peak_ = m;
    // Counts samples, not frames: a stereo frame over the limit in both channels adds 2. Exactly
    // 1.0 does not count.
    if (integer_ && m > 1.0f) ++clipped_;
  }
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    return Fail(Error::New("write " + path_ + ": " + sf_strerror(file_)));
  }
  return {};
}

tessel::Result<void> SoundOutput::Close() {
  // A repeated call does nothing, so Commit may follow an explicit Close.
  if (file_ == nullptr) return {};
  const int r = sf_close(file_);
  file_ = nullptr;
  // The handle is gone by now, so the text comes from the returned code.
  if (r != 0) return Fail(Error::New("write " + path_ + ": " + sf_error_number(r)));
  return {};
}

tessel::Result<void> SoundOutput::Commit() {
  // Closing completes the header and flushes the data, so it must come before the rename.
  if (auto r = Close(); !r) return Fail(r.error());
  return temp_->Commit();
}

}  // namespace quarrion::render
