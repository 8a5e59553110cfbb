// The message-passing operations the program uses, in the argument order of the usual
// message-passing interface, served by an implementation for exactly one process: the process
// number is 0, the number of processes 1, every operation reports success (status 0) and
// moves no data. Nothing here touches an argument other than the status and the size, rank
// and wall-time results.
#pragma once

namespace ut {

// Handles and codes as the calls pass them; they carry no meaning for one process.
using MpiGroup = int;
using MpiType = int;
using MpiOp = int;
using MpiRequest = int;

constexpr MpiGroup mpi_comm_world = 0;
constexpr MpiType mpi_integer = 1;
constexpr MpiType mpi_double = 2;
constexpr MpiOp mpi_min = 1;
constexpr MpiOp mpi_max = 2;
constexpr MpiOp mpi_sum = 3;

void mpistub_init(int& status);
void mpistub_finalize(int& status);
void mpistub_abort(MpiGroup group, int errorcode, int& status);
void mpistub_comm_size(MpiGroup group, int& size, int& status);
void mpistub_comm_rank(MpiGroup group, int& rank, int& status);
void mpistub_barrier(MpiGroup group, int& status);
void mpistub_allreduce(const void* send, void* recv, int count, MpiType type, MpiOp op,
                       MpiGroup group, int& status);
void mpistub_allgather(const void* send, int scount, MpiType stype, void* recv, int rcount,
                       MpiType rtype, MpiGroup group, int& status);
// Gather, gather with per-process counts, scatter, scatter with per-process counts.
void mpistub_coll9a(const void* send, int scount, MpiType stype, void* recv, int rcount,
                    MpiType rtype, int root, MpiGroup group, int& status);
void mpistub_coll10a(const void* send, int scount, MpiType stype, void* recv, const int* rcounts,
                     const int* displs, MpiType rtype, int root, MpiGroup group, int& status);
void mpistub_coll9b(const void* send, int scount, MpiType stype, void* recv, int rcount,
                    MpiType rtype, int root, MpiGroup group, int& status);
void mpistub_coll10b(const void* send, const int* scounts, const int* displs, MpiType stype,
                     void* recv, int rcount, MpiType rtype, int root, MpiGroup group, int& status);
void mpistub_isend(const void* buf, int count, MpiType type, int dest, int tag, MpiGroup group,
                   MpiRequest& request, int& status);
void mpistub_irecv(void* buf, int count, MpiType type, int source, int tag, MpiGroup group,
                   MpiRequest& request, int& status);
void mpistub_waitall(int count, MpiRequest* requests, int* statuses, int& status);
// All-gather with per-process counts, broadcast, blocking receive and send, wait.
void mpistub_coll9c(const void* send, int scount, MpiType stype, void* recv, const int* rcounts,
                    const int* displs, MpiType rtype, MpiGroup group, int& status);
void mpistub_coll6(void* buf, int count, MpiType type, int root, MpiGroup group, int& status);
void mpistub_coll8b(void* buf, int count, MpiType type, int source, int tag, MpiGroup group,
                    int* status_record, int& status);
void mpistub_coll7b(const void* buf, int count, MpiType type, int dest, int tag, MpiGroup group,
                    int& status);
void mpistub_wait(MpiRequest& request, int* status_record, int& status);
double mpistub_wtime();

} // namespace ut
