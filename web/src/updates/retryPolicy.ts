import type { UpdateErrorCode } from './classifyUpdateError';

// Which failures are worth another automatic try, counted per offered version.
export class UpdateRetryPolicy {
  private target: string | null = null;
  private signatureFailures = 0;
  private unclassifiedFailures = 0;

  shouldRetry(target: string | null, code: UpdateErrorCode, statusCode: number | null): boolean {
    if (target !== null && target !== this.target) {
      this.reset();
      this.target = target;
    }
    switch (code) {
      case 'timeout':
      case 'network':
        return true;
      case 'http_error':
        return statusCode !== null && (statusCode === 408 || statusCode === 429 || statusCode >= 500);
      case 'signature_invalid':
        this.signatureFailures += 1;
        return this.signatureFailures === 1;
      case 'unknown':
        this.unclassifiedFailures += 1;
        return this.unclassifiedFailures <= 2;
      default:
        return false;
    }
  }

  reset(): void {
    this.signatureFailures = 0;
    this.unclassifiedFailures = 0;
  }
}
