// Prototypes of the BLAS and LAPACK routines the program calls (Fortran
// calling convention, column-major arrays, 1-based pivots).
#pragma once

extern "C" {
// A positive info means an exactly zero pivot: the factors are complete, but solving with them
// would divide by zero.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
// The factors and pivots must be those sgetrf_ left, unchanged; b goes in as the right-hand sides
// and comes out as the solution.
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info);
// The pivots are successive exchanges, not a permutation list: with ipiv = 3, 3, 3, rows a, b, c
// become c, b, a and then c, a, b. A negative incx runs them backwards, which undoes the exchange.
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx);
void slaswp_(const int* n, float* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx);
// The inverse replaces the factors in a, so no later dgetrs_ can use them. With lwork = -1 the
// call only puts the best workspace size in work[0].
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info);
// The matrix starts below kl rows kept for fill, so ldab is at least 2 kl + ku + 1. For kl = 1 and
// ku = 2 that is 5, with the diagonal in row 4, where factor_band puts it.
void dgbtrf_(const int* m, const int* n, const int* kl, const int* ku, double* ab, const int* ldab, int* ipiv,
             int* info);
// Here kl and ku are the values given to dgbtrf_, not the upper band widened by fill. One set of
// factors serves both values of trans that BandLU passes.
void dgbtrs_(const char* trans, const int* n, const int* kl, const int* ku, const int* nrhs, const double* ab,
             const int* ldab, const int* ipiv, double* b, const int* ldb, int* info);
// Both a and b are overwritten, so a caller that still needs the matrix must copy it first.
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
            int* info);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y, const int* incy);
// The sizes m, n and k describe the operands after any transposition. c must not overlap a or b,
// and with beta zero its old content is not read.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
            const float* beta, float* c, const int* ldc);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y, const int* incy);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void drot_(const int* n, double* x, const int* incx, double* y, const int* incy, const double* c,
           const double* s);
// There is no test for a zero diagonal. With diag 'U' the diagonal is taken as ones and not read,
// so L and U can share one array.
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx);
void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b, const int* ldb);
void strsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const float* alpha, const float* a, const int* lda, float* b, const int* ldb);
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b, const int* ldb);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
// OpenBLAS: the number of threads the library runs its calls on now.
int openblas_get_num_threads();
}
