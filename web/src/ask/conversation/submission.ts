// What the composer may send: not blank, and no longer than the back end accepts.
import { MAX_MESSAGE_LENGTH } from '../api/records';

export type SubmissionProblem = 'empty' | 'too-long';

export function submissionProblem(message: string): SubmissionProblem | null {
  if (message.trim() === '') {
    return 'empty';
  }
  return message.length > MAX_MESSAGE_LENGTH ? 'too-long' : null;
}
