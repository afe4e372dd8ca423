#pragma once
// Peak resident memory of this process around one piece of work: the kernel's
// high-water mark is reset before it and read after it.

namespace lumetra::bench {

class PeakMemory {
 public:
  // Returns freed heap pages first, so that earlier work does not hide the
  // growth, then resets the high-water mark.
  PeakMemory();
  // The peak resident memory since construction above what was resident then, in MiB.
  double above_start_mib() const;

 private:
  long start_kib_;
};

}  // namespace lumetra::bench
