import { describe, expect, it } from 'vitest';
import { INITIAL_ANNOUNCE, nextAnnouncement, type AnnounceState } from './announce';

function run(steps: [string, boolean][]): string[] {
  let state: AnnounceState = INITIAL_ANNOUNCE;
  return steps.map(([content, streaming]) => (state = nextAnnouncement(state, content, streaming)).text);
}

describe('the live region of an answer', () => {
  it('announces finished sentences while streaming and holds the unfinished rest', () => {
    expect(
      run([
        ['You spent', true],
        ['You spent $12.50 on food. Then', true],
        ['You spent $12.50 on food. Then rent! And? More', true],
        ['You spent $12.50 on food. Then rent! And? More to come', false],
      ]),
    ).toEqual(['', 'You spent $12.50 on food.', 'Then rent! And?', 'More to come']);
  });

  it('treats a line feed as a sentence end and a dot inside a number as none', () => {
    expect(run([['Total: 3.5\nNext', true]])).toEqual(['Total: 3.5']);
    expect(run([['Pi is 3.14', true]])).toEqual(['']);
  });

  it('starts over when the content becomes shorter (a tool answer replaced the text)', () => {
    expect(
      run([
        ['First answer here. More', true],
        ['New.', true],
      ]),
    ).toEqual(['First answer here.', 'New.']);
  });
});
