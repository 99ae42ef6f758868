// Printing: straight to a printer with QEL_PRINT, or as a job of the spool resource with QEL_SPOOL.
#pragma once

#include "qel/request.h"

namespace qel {

// While a job is open the printer takes nothing from other senders.
enum class PrintState : std::uint16_t {
  whole_job = 0,
  more_follows = 1,
  last_piece = 2,
  repeated = 100,  // as `more_follows`, but a failure does not count against the printer
};

// The data of a print request (type 96) are the state and then the text.
struct PrintBlock {
  Field<PrintState> state;
  U32 length;
  Far<const void> data;
};
QEL_ASSERT_SIZE(PrintBlock, 10);

enum class SpoolFunction : std::uint16_t {
  open = 1,
  add = 2,
  close_and_print = 3,
  close_and_hold = 4,
  release = 5,
  cancel = 6,
};

// "001" to "999".
using JobNumber = Text<3>;

// Use one block for all calls of a job. The first four functions may carry data.
struct SpoolBlock {
  Field<SpoolFunction> function;
  JobNumber job;  // written by SpoolFunction::open
  Bytes<1> job_end;
  Far<const char> printer;  // null or blank: the one that the job has
  U32 length;
  Far<const void> data;
  Bytes<4> reserved_18;
  U16 copies = 1;  // always 1
};
QEL_ASSERT_SIZE(SpoolBlock, 24);
QEL_ASSERT_OFFSET(SpoolBlock, printer, 6);

// How the data of a spool request (type 105) begin; the text follows.
struct SpoolRequest {
  Field<SpoolFunction> function;
  JobNumber job;
  RESNAME printer;
};
QEL_ASSERT_SIZE(SpoolRequest, 22);

// As `received_in_transfer_form` of the work area: the data are a record in descriptor form, which the
// printer decodes.
inline constexpr std::uint16_t data_carry_descriptors = 2;

extern "C" {
// Prints on the block's target and gives the printer's result, with the system's error number as the
// reason. An unknown or stopped printer fails at once. After rc::timed_out the text is still printed.
Result QEL_PRINT(ParameterBlock* block, const PrintBlock* print) noexcept;
// The block's target is the spool resource. A job whose closing gave 0 is on the disk.
Result QEL_SPOOL(ParameterBlock* block, SpoolBlock* spool) noexcept;
}

}  // namespace qel
