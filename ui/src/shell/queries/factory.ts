// Builds the mutation hooks: one typed wrapper per write command, whose own
// success handler performs the refresh of that write. A screen's handlers
// passed to `mutate` run after it.

import { useMutation, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { invokeCommand, type CommandArgs, type CommandName, type CommandResult, type NoArgs } from '../client';

export interface MutationContext {
  qc: QueryClient;
  t: TFunction;
}

interface CommandMutationSpec<K extends CommandName, TInput> {
  /** Shapes the screen's input into the command's argument object. */
  toArgs?: (input: TInput) => CommandArgs<K>;
  /** Replaces the single invoke when a write takes more than one call. */
  run?: (input: TInput) => Promise<CommandResult<K>>;
  /** The refresh; a returned promise makes the mutation wait for it. */
  onSuccess?: (ctx: MutationContext, result: CommandResult<K>, input: TInput) => unknown;
  onError?: (ctx: MutationContext, error: unknown, input: TInput) => unknown;
}

/** A command without arguments is started with `mutate()`. */
type DefaultInput<K extends CommandName> = CommandArgs<K> extends NoArgs ? void : CommandArgs<K>;

export function commandMutation<K extends CommandName, TInput = DefaultInput<K>>(
  command: K,
  spec: CommandMutationSpec<K, TInput> = {},
) {
  return function useCommandMutation() {
    const qc = useQueryClient();
    const { t } = useTranslation();
    const ctx: MutationContext = { qc, t };
    return useMutation<CommandResult<K>, unknown, TInput>({
      mutationKey: [command],
      mutationFn:
        spec.run ??
        ((input: TInput) =>
          invokeCommand(command, spec.toArgs ? spec.toArgs(input) : ((input ?? {}) as unknown as CommandArgs<K>))),
      onSuccess: spec.onSuccess && ((result, input) => spec.onSuccess!(ctx, result, input)),
      onError: spec.onError && ((error, input) => spec.onError!(ctx, error, input)),
    });
  };
}
