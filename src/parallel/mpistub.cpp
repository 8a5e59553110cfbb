#include "parallel/mpistub.hpp"

namespace ut {

void mpistub_init(int& status) {
    status = 0;
}
void mpistub_finalize(int& status) {
    status = 0;
}
void mpistub_abort(MpiGroup /*group*/, int /*errorcode*/, int& status) {
    status = 0;
}
void mpistub_comm_size(MpiGroup /*group*/, int& size, int& status) {
    size = 1;
    status = 0;
}
void mpistub_comm_rank(MpiGroup /*group*/, int& rank, int& status) {
    rank = 0;
    status = 0;
}
void mpistub_barrier(MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_allreduce(const void* /*send*/, void* /*recv*/, int /*count*/, MpiType /*type*/,
                       MpiOp /*op*/, MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_allgather(const void* /*send*/, int /*scount*/, MpiType /*stype*/, void* /*recv*/,
                       int /*rcount*/, MpiType /*rtype*/, MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_coll9a(const void* /*send*/, int /*scount*/, MpiType /*stype*/, void* /*recv*/,
                    int /*rcount*/, MpiType /*rtype*/, int /*root*/, MpiGroup /*group*/,
                    int& status) {
    status = 0;
}
void mpistub_coll10a(const void* /*send*/, int /*scount*/, MpiType /*stype*/, void* /*recv*/,
                     const int* /*rcounts*/, const int* /*displs*/, MpiType /*rtype*/, int /*root*/,
                     MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_coll9b(const void* /*send*/, int /*scount*/, MpiType /*stype*/, void* /*recv*/,
                    int /*rcount*/, MpiType /*rtype*/, int /*root*/, MpiGroup /*group*/,
                    int& status) {
    status = 0;
}
void mpistub_coll10b(const void* /*send*/, const int* /*scounts*/, const int* /*displs*/,
                     MpiType /*stype*/, void* /*recv*/, int /*rcount*/, MpiType /*rtype*/,
                     int /*root*/, MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_isend(const void* /*buf*/, int /*count*/, MpiType /*type*/, int /*dest*/, int /*tag*/,
                   MpiGroup /*group*/, MpiRequest& /*request*/, int& status) {
    status = 0;
}
void mpistub_irecv(void* /*buf*/, int /*count*/, MpiType /*type*/, int /*source*/, int /*tag*/,
                   MpiGroup /*group*/, MpiRequest& /*request*/, int& status) {
    status = 0;
}
void mpistub_waitall(int /*count*/, MpiRequest* /*requests*/, int* /*statuses*/, int& status) {
    status = 0;
}
void mpistub_coll9c(const void* /*send*/, int /*scount*/, MpiType /*stype*/, void* /*recv*/,
                    const int* /*rcounts*/, const int* /*displs*/, MpiType /*rtype*/,
                    MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_coll6(void* /*buf*/, int /*count*/, MpiType /*type*/, int /*root*/, MpiGroup /*group*/,
                   int& status) {
    status = 0;
}
void mpistub_coll8b(void* /*buf*/, int /*count*/, MpiType /*type*/, int /*source*/, int /*tag*/,
                    MpiGroup /*group*/, int* /*status_record*/, int& status) {
    status = 0;
}
void mpistub_coll7b(const void* /*buf*/, int /*count*/, MpiType /*type*/, int /*dest*/, int /*tag*/,
                    MpiGroup /*group*/, int& status) {
    status = 0;
}
void mpistub_wait(MpiRequest& /*request*/, int* /*status_record*/, int& status) {
    status = 0;
}
double mpistub_wtime() {
    return 0.0;
}

} // namespace ut
